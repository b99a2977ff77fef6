#include "core/target/DataMemory.h"

#include <algorithm>
#include <cstring>

#include "core/session/HostOutput.h"
#include "core/session/LcdLinks.h"
#include "core/target/Registers.h"
#include "core/target/RunSteps.h"
#include "core/target/SfrWrite.h"
#include "core/target/TargetContext.h"
#include "core/target/TargetMemory.h"
#include "ice/BoardStatus.h"

namespace {

constexpr BYTE kFillXdata = 0x99;
constexpr BYTE kFillData = 0x99;
constexpr BYTE kFillIdata = 0x77;
constexpr BYTE kFillSfr = 0x88;
constexpr BYTE kFillOutsideXdata = 0x88;
constexpr DWORD kSpecialLcdChip = 0x583400;
constexpr DWORD kLcdRefreshBytes = 0x70;

BYTE s_abIramWork[IRAM_IMAGE_SIZE];
BYTE s_abXdataScratch[XRAM_IMAGE_SIZE];

BYTE& Sfr(BYTE bySfr) { return _gDrvState.SfrImage[SfrIndex(bySfr)]; }

bool InRange(DWORD value, DWORD start, DWORD count) { return value >= start && value - start < count; }

bool RefreshesXdataWindow(const CIcInfo& chip) { return chip.RomType().bXdataWindow || chip.bHasXram != 0; }

// The record's copy of one half (0 low, 1 high) of data pointer 0 or 1.
BYTE& RecordDptr(int nDptr, int nHalf)
{
    RegisterRecord& rec = _gDrvState.RegRecord;
    if (nDptr == 0)
        return nHalf == 0 ? rec.DPL0 : rec.DPH0;
    return nHalf == 0 ? rec.DPL1 : rec.DPH1;
}

// The byte of the chip's XDATA at index, by the regions the chip has there (a region larger than its
// image reads 0x99 past the image); false where the chip has no XDATA.
bool XdataByte(const CIcInfo& chip, DWORD index, BYTE& value)
{
    const DriverState& s = _gDrvState;
    value = kFillXdata;
    if (chip.CHIP_ID == kSpecialLcdChip && index >= 0xF02B && index <= 0xF03F)
        return true;
    if (chip.CHIP_ID == kSpecialLcdChip && index >= 0xF040 && index <= 0xF06A) {
        if (InRange(index, chip.LCD_ADDR, LCD_RAM_SIZE))
            value = s.LcdRam[index - chip.LCD_ADDR] & 3;
        return true;
    }
    if (InRange(index, chip.LCD_ADDR, chip.LCD_SIZE)) {
        if (index - chip.LCD_ADDR < LcdImageBytes(chip))
            value = s.LcdRam[index - chip.LCD_ADDR];
        return true;
    }
    // The window's image holds its bytes from the window's start.
    if (InRange(index, chip.XRAM_SADDR, chip.XRAM_SIZE)) {
        if (index - chip.XRAM_SADDR < XramImageBytes(chip))
            value = s.XramWin0[index - chip.XRAM_SADDR];
        return true;
    }
    if (!chip.bHasXramPlus)
        return false;
    bool bInBlock = false;
    for (int i = 0; i < chip.XramPlusBlocks.GetSize(); ++i) {
        const ExtraXramBlock* pBlock = chip.XramPlusBlocks.GetPointerAt(i);
        if (index < pBlock->start || index > pBlock->end)
            continue;
        bInBlock = true;
        if (index - pBlock->start < sizeof(pBlock->data))
            value = pBlock->data[index - pBlock->start];
    }
    return bInBlock;
}

// The IRAM image after a write from 0x20: what the board holds, with the register banks as the image
// (and the write) have them.
DWORD WriteIramToBoard(const BYTE* pFrom, DWORD dwOffset, DWORD n, DWORD dwAdr)
{
    const HANDLE hDev = TargetDevice();
    COzDriver& ice = TargetIce();
    // Read into a copy: a read the board refused leaves the image as it was. The bytes read back are
    // also the board's verdict on the write.
    BYTE abBoard[IRAM_IMAGE_SIZE];
    const bool bOk = ice.API_ICE_WriteIRAM(hDev, pFrom, static_cast<BYTE>(dwOffset), static_cast<WORD>(n)) &&
        ice.API_ICE_ReadIRAM(hDev, abBoard, 0, IRAM_IMAGE_SIZE) && std::memcmp(abBoard + dwOffset, pFrom, n) == 0;
    if (bOk)
        std::memcpy(_gDrvState.IramImage, abBoard, IRAM_IMAGE_SIZE);
    std::memcpy(_gDrvState.IramImage, s_abIramWork, 0x20);
    return bOk ? 0 : dwAdr;
}

// XDATA to the board (read back as the board's verdict when asked); a failure is told in the output window
// with the text the chip family's writer uses.
bool BoardWriteXdataOrTell(const BYTE* pData, DWORD dwAddr, DWORD n, const char* pszFailed, bool bReadBack = false)
{
    if (bReadBack ? BoardWriteXdataReadBack(pData, dwAddr, n) : BoardWriteXdata(pData, dwAddr, n))
        return true;
    HostPrintf("%s", pszFailed);
    return false;
}

// The chip's XDATA regions in the order the reader looks them up: LCD RAM, the XDATA window, the extra
// blocks.
enum class XdataRegion { None, Lcd, Window, Extra };

XdataRegion RegionAt(CIcInfo& chip, DWORD index, ExtraXramBlock*& pBlock)
{
    pBlock = nullptr;
    if (InRange(index, chip.LCD_ADDR, chip.LCD_SIZE))
        return XdataRegion::Lcd;
    if (InRange(index, chip.XRAM_SADDR, chip.XRAM_SIZE))
        return XdataRegion::Window;
    if (chip.bHasXramPlus)
        for (int b = 0; b < chip.XramPlusBlocks.GetSize(); ++b) {
            ExtraXramBlock* p = chip.XramPlusBlocks.GetPointerAt(b);
            if (index >= p->start && index <= p->end) {
                pBlock = p;
                return XdataRegion::Extra;
            }
        }
    return XdataRegion::None;
}

// How many of the n bytes from index lie in the region (and block) of the first.
DWORD RegionRun(CIcInfo& chip, DWORD index, DWORD n, XdataRegion region, const ExtraXramBlock* pBlock)
{
    DWORD run = 1;
    ExtraXramBlock* pNext = nullptr;
    while (run < n && RegionAt(chip, index + run, pNext) == region && pNext == pBlock)
        ++run;
    return run;
}

// An extra block's image takes the bytes once the board took them (read back as its verdict).
bool WriteExtraBlock(ExtraXramBlock& block, const BYTE* pBuf, DWORD offset, DWORD n, bool bToBoard)
{
    if (!bToBoard || !BoardWriteXdataOrTell(pBuf, offset, n, "5829 Write XRam fail!\n", true))
        return false;
    for (DWORD i = 0; i < n; ++i)
        if (offset + i - block.start < sizeof(block.data))
            block.data[offset + i - block.start] = pBuf[i];
    return true;
}

// LCD RAM: the previous image takes the bytes at once, the current one once the board took them; a
// failed write leaves both as they were. (Not read back: LCD RAM may keep fewer bits than a byte.)
bool WriteLcdRam(const CIcInfo& chip, const BYTE* pBuf, DWORD offset, DWORD n, bool bToBoard)
{
    DriverState& s = _gDrvState;
    const DWORD first = offset - chip.LCD_ADDR;
    const DWORD inImage = first < LcdImageBytes(chip) ? std::min(n, LcdImageBytes(chip) - first) : 0;
    std::memcpy(s.LcdRamPrev + first, pBuf, inImage);
    const bool bOk = bToBoard && BoardWriteXdataOrTell(pBuf, offset, n, "5829 Write LCD Ram fail!\n");
    if (bOk)
        std::memcpy(s.LcdRam + first, s.LcdRamPrev + first, inImage);
    else
        std::memcpy(s.LcdRamPrev + first, s.LcdRam + first, inImage);
    return bOk;
}

// The two-window types keep XDATA below 0xFE00 in the image alone; above, the board takes the write in
// one piece each side of 0xFF00. True when the image is to take the bytes.
bool WriteSplitWindows(const BYTE* pBuf, DWORD offset, DWORD n, const char* pszFailed)
{
    if (offset < 0xFE00)
        return true;
    if (offset < 0xFF00 && offset + n > 0xFF00) {
        const DWORD first = 0xFF00 - offset;
        const bool bFirst = BoardWriteXdataOrTell(pBuf, offset, first, pszFailed, true);
        const bool bSecond = BoardWriteXdataOrTell(pBuf + first, 0xFF00, n - first, pszFailed, true);
        return bFirst && bSecond;
    }
    return BoardWriteXdataOrTell(pBuf, offset, n, pszFailed, true);
}

// The XDATA window's write to the board as the chip's ROM type has it: true when the image is to take
// the bytes. The window is RAM: what the board reads back is its verdict, as code writes are verified.
bool WriteXramToBoard(const CIcInfo& chip, const BYTE* pBuf, DWORD offset, DWORD n, bool bToBoard)
{
    const RomTypeProps& rom = chip.RomType();
    switch (rom.eWindowWrite) {
    case XdataWindowWrite::SplitWindows: return WriteSplitWindows(pBuf, offset, n, rom.pszXramWriteFail);
    case XdataWindowWrite::Always: return BoardWriteXdataOrTell(pBuf, offset, n, rom.pszXramWriteFail, true);
    case XdataWindowWrite::IfXdataWrite:
        return bToBoard && BoardWriteXdataOrTell(pBuf, offset, n, rom.pszXramWriteFail, true);
    }
    return false;
}

// The XDATA window: the bytes inside the image go into the scratch copy, which becomes the image when
// the board took the write.
bool WriteXramWindow(const CIcInfo& chip, const BYTE* pBuf, DWORD offset, DWORD n, bool bToBoard)
{
    DriverState& s = _gDrvState;
    std::memcpy(s_abXdataScratch, s.XramWin0, XRAM_IMAGE_SIZE);
    const DWORD window = XramImageBytes(chip);
    for (DWORD i = 0; i < n; ++i)
        if (offset + i - chip.XRAM_SADDR < window)
            s_abXdataScratch[offset + i - chip.XRAM_SADDR] = pBuf[i];
    if (!WriteXramToBoard(chip, pBuf, offset, n, bToBoard))
        return false;
    std::memcpy(s.XramWin0, s_abXdataScratch, XRAM_IMAGE_SIZE);
    return true;
}

}  // namespace

int ActiveDptr() { return Sfr(0xF8) & 1; }

DWORD ReadData(BYTE* pBuf, DWORD dwAdr, DWORD n)
{
    if (CacheRead(pBuf, dwAdr, n))
        return 0;
    const BYTE space = AddressSpace(dwAdr);
    for (DWORD i = 0; i < n; ++i) {
        const DWORD index = (dwAdr & 0xFFFFFF) + i;
        if (space == HOST_SPACE_IDATA)
            pBuf[i] = index < IRAM_IMAGE_SIZE ? _gDrvState.IramImage[index] : kFillData;
        else if (index < 0x80)
            pBuf[i] = _gDrvState.IramImage[index];
        else if (index < 0x100)
            pBuf[i] = _gDrvState.SfrImage[index - 0x80];
        else
            pBuf[i] = kFillData;
    }
    return 0;
}

DWORD ReadIdata(BYTE* pBuf, DWORD dwAdr, DWORD n)
{
    if (CacheRead(pBuf, dwAdr, n))
        return 0;
    for (DWORD i = 0; i < n; ++i) {
        const DWORD index = (dwAdr & 0xFF) + i;
        pBuf[i] = index < IRAM_IMAGE_SIZE ? _gDrvState.IramImage[index] : kFillIdata;
    }
    return 0;
}

DWORD ReadSfr(BYTE* pBuf, DWORD dwAdr, DWORD n)
{
    for (DWORD i = 0; i < n; ++i) {
        const DWORD index = (dwAdr & 0xFF) + i;
        if (index == 0x82 || index == 0x83) {
            const int dptr = ActiveDptr();
            const int half = static_cast<int>(index - 0x82);
            const BYTE value = TargetIce().HaltStatus().DptrByte(dptr, half);
            pBuf[i] = value;
            _gDrvState.SfrImage[index - 0x80] = value;
            RecordDptr(dptr, half) = value;
        } else if (index >= 0x80 && index < 0x100) {
            pBuf[i] = _gDrvState.SfrImage[index - 0x80];
        } else {
            pBuf[i] = kFillSfr;
        }
    }
    return 0;
}

namespace {

// Bits of _gDrvState.dwXdataStale: each image is read from the board when a read first needs it after a
// halt. Extra blocks from the 30th on share the last bit.
constexpr DWORD kStaleWindow = 1u << 0;
constexpr DWORD kStaleLcd = 1u << 1;
DWORD StaleExtraBit(int nBlock) { return 1u << (2 + std::min(nBlock, 29)); }

bool Overlaps(DWORD offset, DWORD n, DWORD start, DWORD count)
{
    return count != 0 && offset < start + count && start < offset + n;
}

// The bytes the XDATA window image serves (XdataByte), and those the two-window types read into it.
bool NeedsWindow(const CIcInfo& chip, DWORD offset, DWORD n)
{
    return Overlaps(offset, n, chip.XRAM_SADDR, chip.XRAM_SIZE) ||
        (chip.RomType().bSplitXdata && Overlaps(offset, n, 0xFE00, 0x200));
}

// A halt made every image stale: from here on each is read when a read first needs it.
void TakeOverHaltStaleness()
{
    DriverState& s = _gDrvState;
    if (s.bXramStale) {
        s.dwXdataStale = ~0u;
        s.bXramStale = 0;
    }
}

// Reads a stale image that a read needs; false when the board did not give it (it stays stale).
template <class Read>
bool RefreshIfNeeded(DWORD dwBit, bool bNeeded, Read read)
{
    DriverState& s = _gDrvState;
    if (!(s.dwXdataStale & dwBit) || !bNeeded)
        return true;
    if (!read())
        return false;
    s.dwXdataStale &= ~dwBit;
    return true;
}

}  // namespace

bool RefreshXdataImages(DWORD offset, DWORD n)
{
    DriverState& s = _gDrvState;
    const CIcInfo& chip = TargetChip();
    TakeOverHaltStaleness();
    // Every read needed is asked for; one the board did not give leaves its image stale, to be read again.
    bool bOk = RefreshIfNeeded(kStaleWindow, NeedsWindow(chip, offset, n), [&] {
        if (chip.RomType().bSplitXdata)
            return BoardReadXdata(s.XramWin0, 0xFE00, 256) && BoardReadXdata(s.XramWin1(), 0xFF00, 256);
        if (RefreshesXdataWindow(chip) && chip.XRAM_SIZE > 0 && chip.XRAM_SIZE <= XRAM_IMAGE_SIZE)
            return BoardReadXdata(s.XramWin0, chip.XRAM_SADDR, chip.XRAM_SIZE) != FALSE;
        return true;
    });
    if (chip.bHasXramPlus) {
        CIcInfo& blocks = TargetChip();
        for (int i = 0; i < blocks.XramPlusBlocks.GetSize(); ++i) {
            ExtraXramBlock* pBlock = blocks.XramPlusBlocks.GetPointerAt(i);
            const DWORD len = std::min<DWORD>(pBlock->length, sizeof(pBlock->data));
            const bool bNeeded =
                pBlock->end >= pBlock->start && Overlaps(offset, n, pBlock->start, pBlock->end - pBlock->start + 1);
            bOk = RefreshIfNeeded(StaleExtraBit(i), bNeeded,
                                  [&] { return len == 0 || BoardReadXdata(pBlock->data, pBlock->start, len); }) &&
                bOk;
        }
    }
    if (chip.LCD_SIZE != 0) {
        bOk = RefreshIfNeeded(kStaleLcd, Overlaps(offset, n, chip.LCD_ADDR, LCD_RAM_SIZE),
                              [&] {
                                  if (!BoardReadXdata(s.LcdRam, chip.LCD_ADDR, kLcdRefreshBytes))
                                      return false;
                                  std::memcpy(s.LcdRamPrev, s.LcdRam, LcdImageBytes(chip));
                                  if (LcdEditorWindowExists())
                                      CallLcdLink(g_LcdLinks.pfnUpdateRamNotice);
                                  return true;
                              }) &&
            bOk;
    }
    return bOk;
}

void KeepLcdRamRead()
{
    DriverState& s = _gDrvState;
    TakeOverHaltStaleness();
    s.dwXdataStale &= ~kStaleLcd;
    std::memcpy(s.LcdRamPrev, s.LcdRam, LcdImageBytes(TargetChip()));
}

DWORD ReadXdata(BYTE* pBuf, DWORD dwAdr, DWORD n)
{
    if (CacheRead(pBuf, dwAdr, n))
        return 0;
    const DWORD offset = AddressOffset(dwAdr);
    if (!RefreshXdataImages(offset, n))
        return dwAdr;
    const CIcInfo& chip = TargetChip();
    DWORD result = 0;
    for (DWORD i = 0; i < n; ++i)
        if (!XdataByte(chip, offset + i, pBuf[i]) && result == 0)
            result = (dwAdr & 0xFFFF0000u) | (offset + i);
    return result;
}

DWORD WriteIdata(BYTE* pBuf, DWORD dwAdr, DWORD n)
{
    const DWORD offset = dwAdr & 0xFF;
    const DWORD end = offset + n;
    if (end > IRAM_IMAGE_SIZE)
        return end | 0xF3000000u;
    BYTE* iram = _gDrvState.IramImage;
    std::memcpy(s_abIramWork, iram, IRAM_IMAGE_SIZE);
    std::memcpy(s_abIramWork + offset, pBuf, n);
    if (offset < 0x20) {
        // The register banks go to the board at once too: an edit kept in the image until the next step
        // or run would be lost to whatever reads the board again first (a reset, a download, a connect).
        const DWORD lowEnd = std::min<DWORD>(end, 0x20);
        BYTE abWas[0x20];
        std::memcpy(abWas, iram, sizeof abWas);
        std::memcpy(iram + offset, pBuf, lowEnd - offset);
        if (!WriteLowIramThrough(static_cast<BYTE>(offset), static_cast<BYTE>(lowEnd))) {
            std::memcpy(iram, abWas, sizeof abWas);
            return dwAdr;
        }
        if (end <= 0x20)
            return 0;
        return WriteIramToBoard(pBuf + (0x20 - offset), 0x20, end - 0x20, (dwAdr & 0xFFFFFF00u) | 0x20);
    }
    return WriteIramToBoard(pBuf, offset, n, dwAdr);
}

// Direct addresses from 0x80 are SFRs, as ReadData has them; the part of a write from there goes to
// the SFR writer.
DWORD WriteData(BYTE* pBuf, DWORD dwAdr, DWORD n)
{
    const DWORD offset = dwAdr & 0xFF;
    const DWORD low = offset < 0x80 ? std::min<DWORD>(n, 0x80 - offset) : 0;
    const DWORD r = low ? WriteIdata(pBuf, dwAdr, low) : 0;
    if (low == n)
        return r;
    const DWORD rSfr = WriteSfr(pBuf + low, (dwAdr & 0xFFFFFF00u) | (offset + low), n - low);
    return r ? r : rSfr;
}

DWORD WriteSfr(BYTE* pBuf, DWORD dwAdr, DWORD n)
{
    const DWORD offset = dwAdr & 0xFF;
    if (offset < 0x80 || offset + n > 0x100)
        return dwAdr | 0xF0000000u;
    // Every SFR of the piece is checked, so a longer write cannot slip a protected one through.
    const CIcInfo& chip = TargetChip();
    bool bRefused = false;
    for (DWORD i = 0; i < n; ++i) {
        const BYTE bySfr = static_cast<BYTE>(offset + i);
        if (chip.IsCantEditSfr(bySfr)) {
            HostPrintf("\nAddress %02X can't be edited\n", bySfr);
            pBuf[i] = Sfr(bySfr);
            bRefused = true;
        }
    }
    if (bRefused)
        return dwAdr | 0xF0000000u;

    DWORD result = 0;
    for (DWORD i = 0; i < n; ++i) {
        const BYTE bySfr = static_cast<BYTE>(offset + i);
        if (bySfr == 0xF8) {
            // The new selection shows the other data pointer; the resume takes SFR 0xF8 from the record.
            Sfr(bySfr) = pBuf[i];
            _gDrvState.RegRecord.SfrF8 = pBuf[i];
            const int dptr = ActiveDptr();
            const CBoardStatus st = TargetIce().HaltStatus();
            Sfr(0x82) = RecordDptr(dptr, 0) = st.DptrByte(dptr, 0);
            Sfr(0x83) = RecordDptr(dptr, 1) = st.DptrByte(dptr, 1);
        } else if (bySfr == 0x82 || bySfr == 0x83) {
            Sfr(bySfr) = pBuf[i];
            const int dptr = ActiveDptr();
            const int half = bySfr - 0x82;
            TargetIce().HaltStatus().SetDptrByte(dptr, half, pBuf[i]);
            RecordDptr(dptr, half) = pBuf[i];
        } else {
            // The image and the record take what the board holds after the write, as it read it back: a
            // port shows its pins, a refused or ignored write the old value. The record follows, so that a
            // register write does not take this one back; the monitor puts ACC, PSW and SP back from the
            // record and the status block when the target resumes.
            BYTE byHeld = Sfr(bySfr);
            if (!WriteSfrReadBack(bySfr, pBuf[i], byHeld) && result == 0)
                result = (dwAdr & 0xFF000000u) | bySfr;
            Sfr(bySfr) = byHeld;
            KeepSfrInRecord(bySfr, byHeld);
            if (bySfr == 0xE0 || bySfr == 0xD0)
                KeepPswParity();
        }
    }
    return result;
}

// Each run of bytes in one region of the chip's XDATA goes to that region's writer; bytes the chip does
// not have are not written and show 0x88 to the caller. The first address of a run that failed or lies
// outside is the result.
DWORD WriteXdata(BYTE* pBuf, DWORD dwAdr, DWORD n)
{
    CIcInfo& chip = TargetChip();
    const DWORD offset = AddressOffset(dwAdr);
    const bool bToBoard = IsXdataWriteChip(chip);
    DWORD result = 0;
    for (DWORD i = 0, run = 0; i < n; i += run) {
        ExtraXramBlock* pBlock = nullptr;
        const XdataRegion region = RegionAt(chip, offset + i, pBlock);
        run = RegionRun(chip, offset + i, n - i, region, pBlock);
        bool bOk = false;
        switch (region) {
        case XdataRegion::Lcd: bOk = WriteLcdRam(chip, pBuf + i, offset + i, run, bToBoard); break;
        case XdataRegion::Window: bOk = WriteXramWindow(chip, pBuf + i, offset + i, run, bToBoard); break;
        case XdataRegion::Extra: bOk = WriteExtraBlock(*pBlock, pBuf + i, offset + i, run, bToBoard); break;
        case XdataRegion::None: std::memset(pBuf + i, kFillOutsideXdata, run); break;
        }
        if (!bOk && result == 0)
            result = (dwAdr & 0xFFFF0000u) | (offset + i);
    }
    return result;
}

BYTE* XdataScratch() { return s_abXdataScratch; }
