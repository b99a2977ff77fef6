#include "core/target/CodeMemory.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "core/session/COzmiInfo.h"
#include "core/session/Globals.h"
#include "core/session/HostOutput.h"
#include "core/target/DataMemory.h"
#include "core/target/RunSteps.h"
#include "core/target/TargetContext.h"
#include "core/target/TargetMemory.h"
#include "flash/BurnFileFormat.h"
#include "platform/Format.h"

namespace {

constexpr BYTE kFillPastFlash = 0x99;
constexpr int kFlashWriteTries = 3;

// Set until the first writer-mode code read in the life of the library: only that read may switch the
// link from ICE mode into writer mode (ReadWriterModeCode).
std::atomic<bool> s_bFirstWriterRead{true};

// The bytes of a request that the 64 KB images cover.
DWORD ImageSpan(DWORD dwOffset, DWORD n)
{
    return dwOffset < CODE_IMAGE_SIZE ? std::min(n, CODE_IMAGE_SIZE - dwOffset) : 0;
}

DWORD CodeFailure(DWORD dwAdr) { return dwAdr | SPACE_ERROR_CODE; }

BOOL ReadPageRamCode(BYTE* pBuf, DWORD dwOffset, DWORD n)
{
    const BOOL bOk = LoadCodePages(dwOffset, n);
    if (const BYTE* image = PageImage())
        std::memcpy(pBuf, image + dwOffset, n);
    return bOk;
}

BOOL ReadIceModeCode(BYTE* pBuf, DWORD dwOffset, DWORD n)
{
    const CIcInfo& chip = TargetChip();
    if (chip.RomType().bPageRam)
        return ReadPageRamCode(pBuf, dwOffset, n);
    if (!chip.RomType().bIceCode)
        return TRUE;
    const BOOL bOk = TargetIce().API_ICE_ReadEEProm(TargetDevice(), pBuf, static_cast<WORD>(dwOffset), n);
    // The option bytes are not shown as code.
    if (chip.OPT_SADDR != 0 && dwOffset + n > chip.OPT_SADDR)
        for (DWORD i = 0; i < n; ++i)
            if (dwOffset + i >= chip.OPT_SADDR)
                pBuf[i] = dwOffset + i < chip.unFlashSize ? 0 : kFillPastFlash;
    return bOk;
}

BOOL ReadWriterModeCode(BYTE* pBuf, DWORD dwOffset, DWORD n)
{
    const CIcInfo& chip = TargetChip();
    if (chip.RomType().bIceCode) {
        // Once the link is in writer mode every read asks the chip; in ICE mode with no run state only
        // the first read enters writer mode (which resets the target), and later ones fail rather than
        // showing zeros as code.
        if (!s_bFirstWriterRead.exchange(false) && TargetIce().LinkMode() != eWtriterMode)
            return FALSE;
        return TargetIce().API_ICE_ReadCodeAnyLen(pBuf, static_cast<WORD>(dwOffset), n, chip.RomType().dwCode, FALSE);
    }
    if (chip.RomType().bPageRam && ProgramImage())
        std::memcpy(pBuf, ProgramImage() + dwOffset, n);
    return TRUE;
}

// Code the IDE wrote while the link is out of writer mode stays in the program image, the chip keeps its
// own bytes: a read shows the written ones, so the write is not taken for lost.
void ShowImageWrites(BYTE* pBuf, DWORD dwOffset, DWORD n)
{
    const BYTE* rom = ProgramImage();
    if (!rom || !TargetChip().RomType().bIceCode)
        return;
    const BYTE* marks = rom + CODE_IMAGE_SIZE;
    for (DWORD i = 0; i < n; ++i)
        if (marks[dwOffset + i])
            pBuf[i] = rom[dwOffset + i];
}

// A piece over the debug vector's reserved bytes or the ICE section: the image keeps the debug-vector
// bytes, and the user is told once which range the piece hit. The session goes on.
bool RefusedOverDebugRanges(const BYTE* pBuf, DWORD dwAdr, DWORD n, DWORD dwOffset, DWORD nImage)
{
    DebugVectorLayout ranges;
    if (!TargetDebugRanges(ranges))
        return false;
    BYTE* rom = ProgramImage();
    const BYTE* nmi = VectorImage();
    const bool bCheckVector = !SkipReservedAreaCheck();
    bool bVector = false;
    bool bIce = false;
    DWORD dwIceAt = 0;
    for (DWORD x = dwOffset; x < dwOffset + nImage; ++x) {
        if (bCheckVector && x >= ranges.uVector && x < ranges.uVector + 8) {
            rom[CODE_IMAGE_SIZE + x] = 0;
            rom[x] = nmi ? nmi[x] : rom[x];
            bVector = true;
        } else if (!bIce && ranges.uIceEnd >= ranges.uIceStart && x >= ranges.uIceStart && x <= ranges.uIceEnd) {
            bIce = true;
            dwIceAt = x;
        }
    }
    if (!bVector && !bIce)
        return false;
    HostPrintf("WriteCode NMI overlap : pB = %08X ; nAdr = %08X nMany = %08X; \n",
               static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pBuf)), static_cast<unsigned>(dwAdr),
               static_cast<unsigned>(n));
    if (bVector)
        TargetBox(platform::Format(kBurnCodeRangeError, static_cast<unsigned>(ranges.uVector),
                                   static_cast<unsigned>(ranges.uVector + kReservedVectorBytes - 1)));
    else
        TargetBox(platform::Format("\nDebug section overlap! Please reference user manual.\n ICE section is "
                                   "0x%04X~0x%04X and error address is 0x%04X. \n",
                                   static_cast<unsigned>(ranges.uIceStart), static_cast<unsigned>(ranges.uIceEnd),
                                   static_cast<unsigned>(dwIceAt)));
    return true;
}

// Page lock: whether it keeps a byte of the piece out of flash, after a box that says why; dwAt is the
// first one. Code past the 12K lock's code end is refused as the download refuses it, for a write
// left out of flash must not be reported written.
bool RefusedByPageLock(DWORD dwOffset, DWORD n, DWORD& dwAt)
{
    using Hit = CFlashCtrl::PageLockHit;
    const Hit hit = TargetFlash().PageLockHitIn(dwOffset, n);
    if (hit.eKind == Hit::eOpen)
        return false;
    dwAt = hit.nAt;
    DWORD size = 0;
    if (hit.eKind == Hit::ePastEnd)
        TargetBox(TargetFlash().PageLockPastEndText(hit));
    else if (RequestedDownloadImage(size))
        TargetBox(platform::FormatChecked(TargetText("AddressFobidden"), "Address 0x%04X can't be written.", hit.nAt));
    else
        TargetBox(platform::FormatChecked(TargetText("AddressFobiddenRange"),
                                          "Address 0x%04X~0x%04X can't be written (0x%04X).", hit.nStart, hit.nEnd,
                                          hit.nAt));
    return true;
}

// A refused or failed write fails at dwAt and leaves the session as it was: the IDE learns of it from
// the result, not from a disconnect (only a board that stopped answering ends the session, once).
DWORD WriteFailed(DWORD dwAt)
{
    FailWith("Write failed!");
    EndProgress();
    return CodeFailure(dwAt);
}

// Writer mode: the piece goes to flash, widened to whole write units where the chip writes units, and is
// read back while debugging. 0 when the chip holds it, else the failure at its first address.
DWORD WriteFlashPiece(const BYTE* pBuf, DWORD dwOffset, DWORD n)
{
    DWORD dwLocked = 0;
    if (RefusedByPageLock(dwOffset, n, dwLocked))
        return WriteFailed(dwLocked);

    const CIcInfo& chip = TargetChip();
    DWORD start = dwOffset;
    DWORD len = n;
    if (chip.bWriteWord && chip.nWriteWordUnit >= 4) {
        const DWORD u = chip.nWriteWordUnit;
        const DWORD pre = start % u;
        const DWORD post = (len + pre) % u ? u - (len + pre) % u : 0;
        start -= pre;
        len = std::min(len + pre + post, CODE_IMAGE_SIZE - start);
    }
    DWORD hexSize = 0;
    const BYTE* hex = RequestedDownloadImage(hexSize);
    const BYTE* rom = ProgramImage();
    std::vector<BYTE> data(len, 0xFF);
    for (DWORD i = 0; i < len; ++i) {
        const DWORD a = start + i;
        if (hex && a < hexSize)
            data[i] = hex[a];
        else if (a >= dwOffset && a < dwOffset + n)
            data[i] = pBuf[a - dwOffset];
        else if (rom)
            data[i] = rom[a];
    }

    CLogFile& log = g_OzmiInfo.m_MainLog;
    const bool bVerify = !g_OzmiInfo.m_bDownloadOnly && g_OzmiInfo.m_bVerifyDebugWrites;
    for (int nTry = 0; nTry < kFlashWriteTries; ++nTry) {
        if (!TargetIce().API_ICE_WriteCodeAnyLen(data.data(), static_cast<WORD>(start), len, chip.unFlashSize,
                                                 chip.RomType().dwCode, FALSE, chip.bDelayMode))
            return WriteFailed(dwOffset);
        if (!bVerify)
            return 0;
        if (VerifyCodeOnChip(start, data.data(), len) == 0) {
            log.LogPrintf("Verify OK at 0x%X\n", static_cast<unsigned>(dwOffset));
            return 0;
        }
        log.LogPrintf("Verify Failed at 0x%X\n", static_cast<unsigned>(dwOffset));
    }
    TargetBox(platform::Format("%s(0x%X)", TargetText("DebugVerifyErr").c_str(), static_cast<unsigned>(dwOffset)));
    return CodeFailure(dwOffset);
}

}  // namespace

BOOL LoadCodePages(DWORD dwOffset, DWORD n)
{
    const CIcInfo& chip = TargetChip();
    const DWORD page = PageBytes(chip);
    BYTE* image = PageImage();
    if (!page || !image || n == 0 || dwOffset + n > CODE_IMAGE_SIZE)
        return FALSE;
    BYTE* marks = image + CODE_IMAGE_SIZE;
    const DWORD first = dwOffset / page;
    const DWORD last = (dwOffset + n - 1) / page;
    bool bMissing = false;
    for (DWORD p = first; p <= last; ++p)
        bMissing = bMissing || !marks[p * page];
    if (!bMissing)
        return TRUE;
    BYTE* save = XdataScratch();
    BOOL bOk = BoardReadXdata(save, chip.XRAM_SADDR, page);
    for (DWORD p = first; p <= last && bOk; ++p) {
        if (marks[p * page])
            continue;
        bOk = TargetIce().API_ICE_LoadCodePage(TargetDevice(), p * page) &&
            BoardReadXdata(image + p * page, chip.XRAM_SADDR, page);
        if (bOk)
            std::memset(marks + p * page, 1, page);
    }
    return BoardWriteXdata(save, chip.XRAM_SADDR, page) && bOk;
}

DWORD ReadCode(BYTE* pBuf, DWORD dwAdr, DWORD n)
{
    const DWORD offset = dwAdr & 0xFFFFFF;
    const DWORD flash = TargetChip().unFlashSize;
    // Nothing past the flash is code: a read there fails at its first address outside, as a code write
    // does, after the bytes inside were read.
    if (offset >= flash)
        return CodeFailure(dwAdr);
    const DWORD inside = std::min(n, flash - offset);
    const DWORD dwOutside = inside < n ? CodeFailure((dwAdr & 0xFF000000u) | (offset + inside)) : 0;
    std::memset(pBuf + inside, 0, n - inside);
    n = inside;
    if (CacheRead(pBuf, dwAdr, n))
        return dwOutside;
    std::memset(pBuf, 0, n);
    const DWORD span = ImageSpan(offset, n);
    if (span == 0)
        return dwOutside;
    const COzDriver& ice = TargetIce();
    const bool bIceMode = ice.LinkMode() == eIceMode && ice.RunState() != ICE_RUN_IDLE;
    const BOOL bOk = bIceMode ? ReadIceModeCode(pBuf, offset, span) : ReadWriterModeCode(pBuf, offset, span);
    if (!bOk)
        return CodeFailure(dwAdr);
    if (ice.LinkMode() != eWtriterMode)
        ShowImageWrites(pBuf, offset, span);
    return dwOutside;
}

DWORD WriteCode(BYTE* pBuf, DWORD dwAdr, DWORD n)
{
    DriverState& s = _gDrvState;
    if (s.nBurnMakeStatus == 11 || s.nBurnMakeStatus == 12)
        s.bDisconnected = 1;
    const CIcInfo& chip = TargetChip();
    const DWORD offset = dwAdr & 0xFFFFFF;
    const DWORD span = ImageSpan(offset, n);
    BYTE* rom = ProgramImage();
    // A refused piece leaves the image as it was: code reads must not show what was refused, nor what
    // flash did not take.
    if (rom && RefusedOverDebugRanges(pBuf, dwAdr, n, offset, span))
        return CodeFailure(dwAdr);
    const bool bToFlash = TargetIce().LinkMode() == eWtriterMode && chip.RomType().bIceCode;
    if (bToFlash) {
        if (span != n)
            return CodeFailure(dwAdr);
        if (const DWORD dwFailed = WriteFlashPiece(pBuf, offset, n))
            return dwFailed;
    }
    BYTE* image = !rom ? nullptr : chip.RomType().bPageRam ? PageImage() : chip.RomType().bIceCode ? rom : nullptr;
    if (image && span) {
        std::memcpy(image + offset, pBuf, span);
        std::memset(image + CODE_IMAGE_SIZE + offset, 1, span);
    }
    if (TargetIce().LinkMode() != eWtriterMode || bToFlash)
        return 0;
    return chip.RomType().bPageRam ? 0 : CodeFailure(dwAdr);
}

DWORD CodeWriteOutside(DWORD dwAdr, DWORD n)
{
    if (n == 0)
        return 0;
    const CIcInfo& chip = TargetChip();
    const DWORD end =
        chip.unCodeEndAddr != 0 && chip.unCodeEndAddr < chip.unFlashSize ? chip.unCodeEndAddr + 1 : chip.unFlashSize;
    const DWORD offset = dwAdr & 0xFFFFFF;
    if (offset < end && n <= end - offset)
        return 0;
    return (dwAdr & 0xFF000000u) | std::max(offset, end);
}

void ResetCodeMemory() { s_bFirstWriterRead = true; }
