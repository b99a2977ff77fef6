// The break opcode in code: placed over the first byte of a breakpoint for a run and taken out after
// it. ICE-code chips get it through the board byte by byte; page-RAM chips through their page image,
// whose changed pages are stored back through the XDATA window.
//
// Every placed break opcode is recorded with the byte it displaced (as the chip held it), and taking it
// out puts that byte back, so no 0xA5 stays in code however the run ends or the IDE's list changes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Breakpoints.h"
#include "core/CodeMemory.h"
#include "core/DataMemory.h"
#include "core/HostOutput.h"
#include "core/TargetContext.h"
#include "platform/Clock.h"

namespace {

constexpr std::uint32_t kPageStoreWaitMs = 20;

struct PlacedBreak {
    DWORD dwOffset;
    DWORD dwAddress;  // the breakpoint's address as the IDE gave it (for the diagnostic lines)
    BYTE byDisplaced;
};

std::vector<PlacedBreak> s_Placed;  // under the target lock

std::vector<PlacedBreak>::iterator FindPlaced(DWORD dwOffset)
{
    return std::find_if(s_Placed.begin(), s_Placed.end(), [&](const PlacedBreak& p) { return p.dwOffset == dwOffset; });
}

DWORD RomType() { return TargetChip().unICROM_TYPE; }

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
// back afterwards; the board's answers are not looked at.
void StorePages(const std::vector<DWORD>& pages)
{
    const CIcInfo& chip = TargetChip();
    const DWORD page = PageBytes(chip);
    const BYTE* image = PageImage();
    if (!page || !image || pages.empty())
        return;
    std::vector<BYTE> saved(page);
    BoardReadXdata(saved.data(), chip.XRAM_SADDR, page);
    bool bStored = false;
    for (DWORD p : pages) {
        if (p >= chip.unFlashSize / page)
            continue;
        BYTE* scratch = XdataScratch();
        std::memcpy(scratch, image + p * page, page);
        BoardWriteXdata(scratch, chip.XRAM_SADDR, page);
        TargetIce().API_ICE_StoreCodePage(TargetDevice(), p * page);
        platform::Sleep(kPageStoreWaitMs);
        bStored = true;
    }
    if (bStored)
        BoardWriteXdata(saved.data(), chip.XRAM_SADDR, page);
}

void StoreDirtyPages()
{
    std::vector<DWORD> pages;
    const CSafeVector<BYTE>& dirty = _gDrvState.DirtyPages;
    for (int i = 0; i < dirty.GetSize(); ++i)
        pages.push_back(dirty.GetAt(i));
    StorePages(pages);
}

// Places the break opcode at a breakpoint's code offset; true when it is there (or already was).
bool PlaceBreak(DWORD dwAddress)
{
    const DWORD dwOffset = BreakOffset(dwAddress);
    if (FindPlaced(dwOffset) != s_Placed.end())
        return true;
    const CIcInfo& chip = TargetChip();
    if (chip.unICROM_TYPE == 1) {
        BYTE* image = PageImage();
        if (!image || dwOffset >= chip.unFlashSize || dwOffset >= CODE_IMAGE_SIZE || !LoadCodePages(dwOffset, 1))
            return false;
        s_Placed.push_back({dwOffset, dwAddress, image[dwOffset]});
        image[dwOffset] = BREAK_OPCODE;
        MarkPageDirty(dwOffset);
        return true;
    }
    COzDriver& ice = TargetIce();
    BYTE byChip = 0;
    if (!ice.API_ICE_ReadEEProm(TargetDevice(), &byChip, static_cast<WORD>(dwOffset), 1))
        return false;
    // A break opcode already in the chip (left by a session that ended without taking it out) is not
    // the program's byte: the program image knows better where it holds one.
    const BYTE* rom = ProgramImage();
    const BYTE byDisplaced =
        byChip == BREAK_OPCODE && rom && rom[CODE_IMAGE_SIZE + dwOffset] ? rom[dwOffset] : byChip;
    if (!ice.API_ICE_SetClrBP(TargetDevice(), static_cast<WORD>(dwOffset), BREAK_OPCODE))
        return false;
    s_Placed.push_back({dwOffset, dwAddress, byDisplaced});
    return true;
}

// Takes one recorded break opcode out; false when the board refused (the record stays for a retry).
bool TakeOut(std::vector<PlacedBreak>::iterator it)
{
    const PlacedBreak placed = *it;
    if (RomType() == 1) {
        if (BYTE* image = PageImage())
            image[placed.dwOffset] = placed.byDisplaced;
        MarkPageDirty(placed.dwOffset);
        s_Placed.erase(it);
        return true;
    }
    const bool bOk = TargetIce().API_ICE_SetClrBP(TargetDevice(), static_cast<WORD>(placed.dwOffset), placed.byDisplaced);
    DebugPrintf(bOk ? " CLR Success : adr= %08x opc=%02X  \n" : " CLR FAIL    : adr= %08x opc=%02X  \n",
                placed.dwAddress, placed.byDisplaced);
    if (bOk)
        s_Placed.erase(it);
    return bOk;
}

bool CanHoldBreak(DWORD dwOffset)
{
    const DWORD type = RomType();
    return (type == 1 || IsIceCodeRomType(type)) && dwOffset < CODE_IMAGE_SIZE;
}

}  // namespace

int SetClrSoftBreak(int nSet, HostBreakpoint* pBp)
{
    TargetLock lock(TargetMutex());
    const DWORD offset = BreakOffset(pBp->dwAddress);
    if (!nSet) {
        auto it = FindPlaced(offset);
        return it == s_Placed.end() || TakeOut(it) ? 1 : 0;
    }
    if (!CanHoldBreak(offset))
        return 1;
    if (offset >= TargetChip().unFlashSize) {
        TargetBox("Address over range ! Please recheck target board and project set.");
        return 1;
    }
    const bool bOk = PlaceBreak(pBp->dwAddress);
    if (RomType() != 1)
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
    if (RomType() == 1)
        StoreDirtyPages();
    return 1;
}

int PageRamBreak(DWORD dwAddress, int nMark)
{
    TargetLock lock(TargetMutex());
    const DWORD offset = BreakOffset(dwAddress);
    const DWORD page = PageBytes(TargetChip());
    if (RomType() != 1 || !page || !nMark || !PlaceBreak(dwAddress))
        return 1;
    StorePages({offset / page});
    return 1;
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
    if (RomType() == 1)
        StoreDirtyPages();
    return nResult;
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

int PlacedBreakCount()
{
    TargetLock lock(TargetMutex());
    return static_cast<int>(s_Placed.size());
}
