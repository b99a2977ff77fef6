// The break opcode in code: placed over the first byte of a breakpoint for a run and taken out after
// it. ICE-code chips get it through the board byte by byte; page-RAM chips through their page image,
// whose changed pages are stored back through the XDATA window.
//
// Every placed break opcode is recorded with the byte it displaced (as the chip held it), and taking it
// out puts that byte back, so no 0xA5 stays in code however the run ends or the IDE's list changes. On
// ICE-code chips the record is on disk too before the opcode goes in (the break journal), so that a
// process that dies meanwhile leaves the next connect what to put back.
#include <algorithm>
#include <bitset>
#include <cstring>
#include <vector>

#include "core/session/COzmiInfo.h"
#include "core/session/Globals.h"
#include "core/session/HostOutput.h"
#include "core/target/BreakJournal.h"
#include "core/target/Breakpoints.h"
#include "core/target/CodeMemory.h"
#include "core/target/DataMemory.h"
#include "core/target/TargetContext.h"
#include "platform/Clock.h"

namespace {

constexpr std::uint32_t kPageStoreWaitMs = 20;

struct PlacedBreak {
    DWORD dwOffset;
    DWORD dwAddress;  // the breakpoint's address as the IDE gave it (for the diagnostic lines)
    BYTE byDisplaced;
};

std::vector<PlacedBreak> s_Placed;  // under the target lock
// Every offset that held a break opcode of this process: a halt on one may be read after it came out.
std::bitset<CODE_IMAGE_SIZE> s_EverPlaced;
// Entries of a board's journal that the connect could not put back: they stay in that journal.
std::vector<JournaledBreak> s_Unrestored;
std::string s_strUnrestoredBoard;
// The user has been told, since the connect, that break opcodes go in without a journal.
bool s_bToldNoJournal = false;

constexpr char kNoJournal[] = "Breakpoints are placed without their journal: %s cannot be written. If the "
                              "debugger ends before it takes them out, the next connect cannot put the code "
                              "bytes back.\n";

std::vector<PlacedBreak>::iterator FindPlaced(DWORD dwOffset)
{
    return std::find_if(s_Placed.begin(), s_Placed.end(), [&](const PlacedBreak& p) { return p.dwOffset == dwOffset; });
}

const RomTypeProps& Rom() { return TargetChip().RomType(); }

void JournalNote(const std::string& text)
{
    DebugPrintf("%s", text.c_str());
    g_OzmiInfo.m_MainLog.LogString(text.c_str());
}

// The board's journal as it stands now: the break opcodes in its code and what the connect left.
void SyncJournal()
{
    if (!Rom().bIceCode)
        return;
    const std::string board = TargetIce().GetCurrentBoardId();
    if (board.empty())
        return;
    std::vector<JournaledBreak> entries;
    for (const PlacedBreak& p : s_Placed)
        entries.push_back({p.dwOffset, p.byDisplaced});
    if (board == s_strUnrestoredBoard)
        entries.insert(entries.end(), s_Unrestored.begin(), s_Unrestored.end());
    if (WriteBreakJournal(board, entries))
        return;
    JournalNote("Break journal: cannot be written for board " + board + "\n");
    // Without its journal a break opcode that a crash leaves in code stays there: the user hears of it.
    if (entries.empty() || s_bToldNoJournal)
        return;
    s_bToldNoJournal = true;
    std::string place = BreakJournalPath(board);
    if (place.empty())
        place = "the user's state folder";
    const std::string text = TargetText("BreakJournalNotWritten");
    HostPrintf("%s", platform::FormatChecked(text.empty() ? kNoJournal : text, kNoJournal, place).c_str());
}

// The byte a break opcode that the chip holds already displaced, when the board's journal still knows.
bool TakeUnrestored(DWORD dwOffset, BYTE& byDisplaced)
{
    if (TargetIce().GetCurrentBoardId() != s_strUnrestoredBoard)
        return false;
    auto it = std::find_if(s_Unrestored.begin(), s_Unrestored.end(),
                           [&](const JournaledBreak& b) { return b.dwOffset == dwOffset; });
    if (it == s_Unrestored.end())
        return false;
    byDisplaced = it->byDisplaced;
    s_Unrestored.erase(it);
    return true;
}

void MarkPageDirty(DWORD dwOffset)
{
    const DWORD page = PageBytes(TargetChip());
    if (!page || dwOffset >= TargetChip().unFlashSize)
        return;
    const BYTE byPage = static_cast<BYTE>(dwOffset / page);
    CSafeVector<BYTE>& dirty = _gDrvState.DirtyPages;
    for (int i = 0; i < dirty.GetSize(); ++i)
        if (dirty.GetAt(i) == byPage)
            return;
    dirty.Add(byPage);
}

// Stores pages of the page-RAM image into code through the board's XDATA window, whose content is put
// back afterwards (the target's XDATA is not lost to a page that failed). False when the board refused
// one of the transfers: code may not hold what the image does.
bool StorePages(const std::vector<DWORD>& pages)
{
    const CIcInfo& chip = TargetChip();
    const DWORD page = PageBytes(chip);
    const BYTE* image = PageImage();
    if (!page || !image || pages.empty())
        return true;
    std::vector<BYTE> saved(page);
    if (!BoardReadXdata(saved.data(), chip.XRAM_SADDR, page))
        return false;
    bool bStored = false;
    bool bOk = true;
    for (DWORD p : pages) {
        if (p >= chip.unFlashSize / page)
            continue;
        BYTE* scratch = XdataScratch();
        std::memcpy(scratch, image + p * page, page);
        bStored = true;
        if (!BoardWriteXdata(scratch, chip.XRAM_SADDR, page) ||
            !TargetIce().API_ICE_StoreCodePage(TargetDevice(), p * page)) {
            bOk = false;
            break;
        }
        platform::Sleep(kPageStoreWaitMs);
    }
    if (bStored && !BoardWriteXdata(saved.data(), chip.XRAM_SADDR, page))
        bOk = false;
    return bOk;
}

bool StoreDirtyPages()
{
    std::vector<DWORD> pages;
    const CSafeVector<BYTE>& dirty = _gDrvState.DirtyPages;
    for (int i = 0; i < dirty.GetSize(); ++i)
        pages.push_back(dirty.GetAt(i));
    return StorePages(pages);
}

}  // namespace

bool KnownCodeByte(DWORD dwOffset, BYTE& byCode)
{
    if (dwOffset >= CODE_IMAGE_SIZE)
        return false;
    if (const BYTE* rom = ProgramImage(); rom && rom[CODE_IMAGE_SIZE + dwOffset]) {
        byCode = rom[dwOffset];
        return true;
    }
    if (const BYTE* code = PageImage()) {
        byCode = code[dwOffset];
        return true;
    }
    return false;
}

namespace {

// Places the break opcode at a breakpoint's code offset; true when it is there (or already was).
bool PlaceBreak(DWORD dwAddress)
{
    const DWORD dwOffset = BreakOffset(dwAddress);
    if (FindPlaced(dwOffset) != s_Placed.end())
        return true;
    const CIcInfo& chip = TargetChip();
    if (chip.RomType().bPageRam) {
        BYTE* image = PageImage();
        if (!image || dwOffset >= chip.unFlashSize || dwOffset >= CODE_IMAGE_SIZE || !LoadCodePages(dwOffset, 1))
            return false;
        s_Placed.push_back({dwOffset, dwAddress, image[dwOffset]});
        s_EverPlaced.set(dwOffset);
        image[dwOffset] = BREAK_OPCODE;
        MarkPageDirty(dwOffset);
        return true;
    }
    COzDriver& ice = TargetIce();
    BYTE byChip = 0;
    if (!ice.API_ICE_ReadEEProm(TargetDevice(), &byChip, static_cast<WORD>(dwOffset), 1))
        return false;
    // The byte goes back into code when the break comes out: one that is not the code the driver knows
    // there is read once more, and taken only when the two reads agree.
    BYTE byKnown = 0;
    if (KnownCodeByte(dwOffset, byKnown) && byChip != byKnown) {
        BYTE byAgain = 0;
        if (!ice.API_ICE_ReadEEProm(TargetDevice(), &byAgain, static_cast<WORD>(dwOffset), 1) || byAgain != byChip)
            return false;
    }
    // A break opcode already in the chip (left by a session that ended without taking it out) is not
    // the program's byte: the journal or the program image knows better where it holds one.
    const BYTE* rom = ProgramImage();
    BYTE byDisplaced = byChip;
    if (byChip == BREAK_OPCODE && !TakeUnrestored(dwOffset, byDisplaced) && rom && rom[CODE_IMAGE_SIZE + dwOffset])
        byDisplaced = rom[dwOffset];
    s_Placed.push_back({dwOffset, dwAddress, byDisplaced});
    s_EverPlaced.set(dwOffset);
    SyncJournal();
    // A refusal may come after the board placed the opcode (its read-back was refused): the record
    // stays, so taking the breaks out puts the program byte back whatever the board did.
    return ice.API_ICE_SetClrBP(TargetDevice(), static_cast<WORD>(dwOffset), BREAK_OPCODE) != FALSE;
}

// Takes one recorded break opcode out; false when the board refused (the record stays for a retry).
bool TakeOut(std::vector<PlacedBreak>::iterator it)
{
    const PlacedBreak placed = *it;
    if (Rom().bPageRam) {
        if (BYTE* image = PageImage())
            image[placed.dwOffset] = placed.byDisplaced;
        MarkPageDirty(placed.dwOffset);
        s_Placed.erase(it);
        return true;
    }
    const bool bOk =
        TargetIce().API_ICE_SetClrBP(TargetDevice(), static_cast<WORD>(placed.dwOffset), placed.byDisplaced);
    DebugPrintf(bOk ? " CLR Success : adr= %08x opc=%02X  \n" : " CLR FAIL    : adr= %08x opc=%02X  \n",
                static_cast<unsigned>(placed.dwAddress), placed.byDisplaced);
    if (bOk)
        s_Placed.erase(it);
    return bOk;
}

bool CanHoldBreak(DWORD dwOffset)
{
    const RomTypeProps& rom = Rom();
    return (rom.bPageRam || rom.bIceCode) && dwOffset < CODE_IMAGE_SIZE;
}

}  // namespace

int SetClrSoftBreak(int nSet, HostBreakpoint* pBp)
{
    TargetLock lock(TargetMutex());
    const DWORD offset = BreakOffset(pBp->dwAddress);
    if (!nSet) {
        auto it = FindPlaced(offset);
        if (it == s_Placed.end())
            return 1;
        const bool bOk = TakeOut(it);
        SyncJournal();
        return bOk ? 1 : 0;
    }
    if (!CanHoldBreak(offset))
        return 1;
    if (offset >= TargetChip().unFlashSize) {
        TargetBox("Address over range ! Please recheck target board and project set.");
        return 1;
    }
    const bool bOk = PlaceBreak(pBp->dwAddress);
    if (!Rom().bPageRam)
        DebugPrintf(bOk ? " set Success : adr= %08x opc=%02X\n" : " set FAIL : adr= %08x opc=%02X\n", pBp->dwAddress,
                    BREAK_OPCODE);
    return bOk ? 1 : 0;
}

int SaCBreaks(int nSet, DWORD dwAddress)
{
    TargetLock lock(TargetMutex());
    DriverState& s = _gDrvState;
    DebugPrintf("ADGI===SaCBreaks\n");
    CountBreaks();
    DebugPrintf(" SaCBreaks :set=%d  breakCount = %02X\n", nSet, s.nExecBreaks);
    if (!nSet) {
        if (s.nBpSetNesting == 0)
            return 1;
        --s.nBpSetNesting;
        if (HasConditionalBreaks() && s_Placed.empty())
            return 1;
        return RemoveAllBreaks();
    }
    if (s.nBpSetNesting != 0)
        return 1;
    ++s.nBpSetNesting;
    if (HasConditionalBreaks())
        return 1;
    for (HostBreakpoint* p = s.ppHostBpList ? *s.ppHostBpList : nullptr; p; p = p->pNext) {
        if (BreakKind(*p) != 0 || !BreakEnabled(*p))
            continue;
        if (p->dwAddress == dwAddress)
            s.pTempBreak = p;
        if (!SetClrSoftBreak(1, p)) {
            // Nothing of a refused placement stays in code: the run does not start.
            RemoveAllBreaks();
            s.nBpSetNesting = 0;
            return 0;
        }
    }
    if (Rom().bPageRam && !StoreDirtyPages()) {
        RemoveAllBreaks();
        s.nBpSetNesting = 0;
        return 0;
    }
    return 1;
}

int PageRamBreak(DWORD dwAddress, int nMark)
{
    TargetLock lock(TargetMutex());
    const DWORD offset = BreakOffset(dwAddress);
    const DWORD page = PageBytes(TargetChip());
    if (!Rom().bPageRam || !page || !nMark || !PlaceBreak(dwAddress))
        return 1;
    return StorePages({offset / page}) ? 1 : 0;
}

int RemoveAllBreaks()
{
    TargetLock lock(TargetMutex());
    if (s_Placed.empty())
        return 1;
    int nResult = 1;
    for (std::size_t i = s_Placed.size(); i-- > 0;)
        if (!TakeOut(s_Placed.begin() + static_cast<std::ptrdiff_t>(i)))
            nResult = 0;
    SyncJournal();
    if (Rom().bPageRam && !StoreDirtyPages())
        nResult = 0;
    return nResult;
}

int RestoreJournaledBreaks()
{
    TargetLock lock(TargetMutex());
    s_Unrestored.clear();
    s_bToldNoJournal = false;
    const CIcInfo& chip = TargetChip();
    const std::string board = TargetIce().GetCurrentBoardId();
    s_strUnrestoredBoard = board;
    if (!chip.RomType().bIceCode || board.empty())
        return 0;
    std::vector<JournaledBreak> listed;
    std::string why;
    const JournalReadResult result = ReadBreakJournal(board, listed, why);
    if (result == eJournalMalformed)
        JournalNote("Break journal of board " + board + " ignored: " + why + "\n");
    if (result != eJournalRead)
        return 0;
    COzDriver& ice = TargetIce();
    const HANDLE hDev = TargetDevice();
    // A board that stays out of ICE mode is not asked of code: every entry waits for the next connect.
    if (!listed.empty() && !ice.API_OZ4710_EnterICEMode(hDev)) {
        s_Unrestored = listed;
        return 0;
    }
    int nRestored = 0;
    for (const JournaledBreak& b : listed) {
        // Only a break opcode where the journal says one was placed is taken out: anything else in the
        // chip there is code of its own by now.
        BYTE byChip = 0;
        if (b.dwOffset >= chip.unFlashSize || FindPlaced(b.dwOffset) != s_Placed.end())
            continue;
        if (!ice.API_ICE_ReadEEProm(hDev, &byChip, static_cast<WORD>(b.dwOffset), 1)) {
            s_Unrestored.push_back(b);
            continue;
        }
        if (byChip != BREAK_OPCODE)
            continue;
        if (!ice.API_ICE_SetClrBP(hDev, static_cast<WORD>(b.dwOffset), b.byDisplaced)) {
            s_Unrestored.push_back(b);
            continue;
        }
        ++nRestored;
        JournalNote(platform::Format("Break journal: code byte %02X put back at %04X\n", b.byDisplaced,
                                     static_cast<unsigned>(b.dwOffset)));
    }
    SyncJournal();
    return nRestored;
}

void LeaveBreaksToJournal()
{
    TargetLock lock(TargetMutex());
    if (s_Placed.empty())
        return;
    // The board's journal already lists them: they move to the entries the next connect puts back.
    const std::string board = TargetIce().GetCurrentBoardId();
    if (Rom().bIceCode && !board.empty()) {
        if (board != s_strUnrestoredBoard) {
            s_Unrestored.clear();
            s_strUnrestoredBoard = board;
        }
        for (const PlacedBreak& p : s_Placed)
            s_Unrestored.push_back({p.dwOffset, p.byDisplaced});
    }
    s_Placed.clear();
}

bool DisplacedByte(DWORD dwOffset, BYTE& byDisplaced)
{
    TargetLock lock(TargetMutex());
    auto it = FindPlaced(dwOffset);
    if (it == s_Placed.end())
        return false;
    byDisplaced = it->byDisplaced;
    return true;
}

bool BreakOpcodeWasPlaced(DWORD dwOffset)
{
    TargetLock lock(TargetMutex());
    return dwOffset < CODE_IMAGE_SIZE && s_EverPlaced.test(dwOffset);
}

int PlacedBreakCount()
{
    TargetLock lock(TargetMutex());
    return static_cast<int>(s_Placed.size());
}

void ResetSoftBreaks()
{
    TargetLock lock(TargetMutex());
    s_Placed.clear();
    s_EverPlaced.reset();
    s_Unrestored.clear();
    s_strUnrestoredBoard.clear();
    s_bToldNoJournal = false;
}
