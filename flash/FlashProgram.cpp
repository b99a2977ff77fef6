// The flash controller's programming primitives: erase, the configuration write, block writes and
// verification under the page-lock and code-range rules, and the diagnostic reads.
#include <algorithm>
#include <cstring>
#include <vector>

#include "chipdb/IcInfo.h"
#include "chipdb/OptionRules.h"
#include "common/LogFile.h"
#include "common/ScopeExit.h"
#include "flash/BurnFileFormat.h"
#include "flash/FlashCtrl.h"
#include "flash/FlashSession.h"
#include "ice/COzDriver.h"

namespace {
// Added only to the fixed-text code-range error, not to the language-file text.
const char kRangeHint[] = "\n\n2.Please Check Options->Xld Locate->Code Range";

}  // namespace

// Page lock: a block reaching into the locked window is refused (the whole block is tested, not only
// its first byte). With the 12K lock nothing at or past its code end reaches the flash either: a
// block there is refused too, with the range and the setting, for a download must not count as
// programmed and verified what it left out.
CFlashCtrl::PageLockHit CFlashCtrl::PageLockHitIn(UINT address, UINT length) const
{
    const CIcInfo* pChip = m_pSession ? m_pSession->GetChipInfo() : nullptr;
    // Without a session, without a chip, or with the page lock disabled, nothing is kept out.
    if (!pChip || !pChip->PageLock.Enable)
        return {};
    // The address is cut to 16 bits and nLast is inclusive; length 0 is tested as one byte.
    const UINT a = address & 0xFFFF;
    const UINT nLast = a + (length ? length - 1 : 0);
    // A window is hit when the block overlaps it at all, and nAt is the first locked byte the
    // block reaches. E.g. window 0x3000-0x33FF and block 0x2FF0-0x300F give nAt 0x3000.
    auto window = [&](const PageLockChecksum& c) -> PageLockHit {
        if (a > c.CodeErrEnd || nLast < c.CodeErrStart)
            return {};
        return {PageLockHit::eWindow, std::max<UINT>(a, c.CodeErrStart), c.CodeErrStart, c.CodeErrEnd};
    };
    // In 12K mode the Checksum2 window is tested first, then the code end. Without a hit there,
    // the End4K window is still tested when its flag is also set.
    if (m_pSession->m_bPageLock12K) {
        const PageLockChecksum& c = pChip->PageLock.Checksum2;
        if (const PageLockHit hit = window(c); hit.eKind != PageLockHit::eOpen)
            return hit;
        // The kept-out range runs from CodeEnd to the flash's last byte, and it never ends below
        // CodeEnd.
        if (nLast >= c.CodeEnd)
            return {PageLockHit::ePastEnd, std::max<UINT>(a, c.CodeEnd), c.CodeEnd,
                    std::max<UINT>(c.CodeEnd, pChip->unFlashSize - 1)};
    }
    if (m_pSession->m_bPageLockEnd4K)
        return window(pChip->PageLock.Checksum1);
    return {};
}

std::string CFlashCtrl::PageLockPastEndText(const PageLockHit& hit) const
{
    const CIcInfo* pChip = m_pSession->GetChipInfo();
    return m_pSession->FormatText(
        "PageLock12KCodeEnd",
        "The 12K page lock keeps 0x%04X-0x%04X out of flash, and the program has code at 0x%04X. Keep "
        "the program below 0x%04X, or choose \"End 4K Mode\" on the \"Page Lock Mode\" page of the "
        "settings (FUNC_PAGE_LOCK_WITH_12K in the project option file).",
        hit.nStart, hit.nEnd, hit.nAt, pChip ? static_cast<UINT>(pChip->PageLock.Checksum2.CodeErrStart) : hit.nStart);
}

CFlashCtrl::PageLockVerdict CFlashCtrl::PageLockRule(UINT address, UINT length)
{
    const PageLockHit hit = PageLockHitIn(address, length);
    if (hit.eKind == PageLockHit::eOpen)
        return ePagePass;
    // Each refusal shows exactly one box: the first forbidden address for a window, or the
    // past-end text.
    m_pSession->Box(hit.eKind == PageLockHit::eWindow
                        ? m_pSession->FormatText("AddressFobidden", "Address 0x%04X can't be written.", hit.nAt)
                        : PageLockPastEndText(hit));
    return ePageRefuse;
}

BOOL CFlashCtrl::CheckPageLockBlocks()
{
    CSafeVector<HexBlock>& blocks = m_pSession->m_HexReader.GetBlocks();
    for (int i = 0; i < blocks.GetSize(); ++i) {
        // Empty blocks are skipped, and the loop stops at the first refused block, so at most one
        // box appears.
        const HexBlock b = blocks.GetAt(i);
        if (b.nLength != 0 && PageLockRule(b.nStart, b.nLength) != ePagePass)
            return FALSE;
    }
    return TRUE;
}

BOOL CFlashCtrl::CheckCodeRange(UINT address)
{
    const CIcInfo* pChip = m_pSession->GetChipInfo();
    // With no chip or with the skip setting, every address passes, the vector bytes included.
    if (!pChip || m_pSession->m_bSkip33To3ACheck)
        return TRUE;
    // Eight bytes from VECTOR are refused; m_strMessage carries the text for the caller's box.
    if (address >= pChip->VECTOR && address < pChip->VECTOR + 8) {
        m_strMessage = m_pSession->ReservedBytesText(pChip->VECTOR);
        return FALSE;
    }
    // Addresses inside the code space or past the flash pass, except the two CRC16 bytes when the
    // CRC16 is on. What is left refused is the gap between them; e.g. code end 0x2FFF and flash
    // 0x4000 refuse 0x3000-0x3FFF.
    if (address <= pChip->unCodeEndAddr || address >= pChip->unFlashSize) {
        const OnChipCrc16Record& crc = pChip->OnChipCRC16;
        if (m_pSession->m_bCrc16Allowed && m_pSession->m_bCrc16Option &&
            (address == crc.unCRC16LoAddr || address == crc.HiAddr)) {
            m_strMessage = m_pSession->FormatText("CodeRangeError_CRC16",
                                                  "Code Range Error!! 0x%04X and 0x%04X hold the on-chip CRC16!!",
                                                  crc.unCRC16LoAddr, crc.HiAddr);
            return FALSE;
        }
        return TRUE;
    }
    if (m_pSession->m_Settings.UseLanguageXml)
        m_strMessage =
            m_pSession->FormatText("CodeRangeError_OverEnd", "Code range error beyond 0x%04X.", pChip->unCodeEndAddr);
    else
        m_strMessage = platform::Format("1.Code Range Error!! 0x%04X~0x%04X Can't Be Used!!%s",
                                        static_cast<unsigned>(pChip->unCodeEndAddr + 1),
                                        static_cast<unsigned>(pChip->unFlashSize - 1), kRangeHint);
    return FALSE;
}

BOOL CFlashCtrl::CheckConnectRanges()
{
    const CIcInfo* pChip = m_pSession->GetChipInfo();
    // Download-only sessions never connect, so nothing is written at connect and nothing is
    // checked.
    if (!pChip || m_pSession->IsDownloadOnly())
        return TRUE;
    // Bounds are 64-bit so VECTOR plus its length cannot wrap. The ICE range is tested only when
    // its end is not below its start.
    const struct {
        bool bCheck;
        unsigned long long nFirst;
        unsigned long long nLast;
        const char* pszKey;
        const char* pszFixed;
    } ranges[] = {
        {!m_pSession->m_bSkip33To3ACheck, pChip->VECTOR, pChip->VECTOR + kReservedVectorBytes - 1ull,
         "ConnectCodeRangeError_Vector",
         "The program uses the code bytes 0x%04X-0x%04X, which lie in the reserved bytes of the debug vector, "
         "0x%04X-0x%04X. The debugger writes them when it connects, so the target was not connected."
         "\n\nPlease check Options->Xld Locate->Code Range."},
        {pChip->EADDR_ICE >= pChip->SADDR_ICE, pChip->SADDR_ICE, pChip->EADDR_ICE, "ConnectCodeRangeError_IceSection",
         "The program uses the code bytes 0x%04X-0x%04X, which lie in the ICE monitor's section, 0x%04X-0x%04X. "
         "The debugger writes them when it connects, so the target was not connected."
         "\n\nPlease check Options->Xld Locate->Code Range."},
    };
    CSafeVector<HexBlock>& blocks = m_pSession->m_HexReader.GetBlocks();
    std::string text;
    for (const auto& r : ranges) {
        if (!r.bCheck)
            continue;
        // nLow and nHigh gather the lowest and highest overlapping byte over all blocks. E.g.
        // range 0x100-0x17F with blocks 0xF0-0x10F and 0x170-0x18F reports 0x100-0x17F.
        unsigned long long nLow = ~0ull;
        unsigned long long nHigh = 0;
        for (int i = 0; i < blocks.GetSize(); ++i) {
            const HexBlock b = blocks.GetAt(i);
            const unsigned long long nStart = b.nStart;
            const unsigned long long nEnd = nStart + b.nLength;  // one past the block
            if (b.nLength == 0 || nStart > r.nLast || nEnd <= r.nFirst)
                continue;
            nLow = std::min(nLow, std::max(nStart, r.nFirst));
            nHigh = std::max(nHigh, std::min(nEnd - 1, r.nLast));
        }
        // With no overlap nLow stays ~0 above nHigh, so this range adds no text.
        if (nLow > nHigh)
            continue;
        // Both ranges' texts share one box, separated by a blank line.
        if (!text.empty())
            text += "\n\n";
        text += m_pSession->FormatText(r.pszKey, r.pszFixed, static_cast<UINT>(nLow), static_cast<UINT>(nHigh),
                                       static_cast<UINT>(r.nFirst), static_cast<UINT>(r.nLast));
    }
    if (text.empty())
        return TRUE;
    m_pSession->Box(text);
    return FALSE;
}

// The steps both block writes share: the page-lock rule, then with the check flag the code-range rule
// for every byte and the block-end rule. -1 lets the write go on; otherwise the block's result.
int CFlashCtrl::CheckBlock(UINT address, UINT length, UINT& errAddr, BYTE flags)
{
    const CIcInfo* pChip = m_pSession->GetChipInfo();
    if (!pChip)
        return 1;
    // The page lock is tested even without the check flag, so a write-only call is refused in the
    // same way.
    if (PageLockRule(address, length) != ePagePass) {
        errAddr = address;
        return 1;
    }
    m_pSession->LogText("BOOL CFlashCtrl::WriteToFlash()\n");
    // errAddr is cleared, so a block that passes reports 0.
    errAddr = 0;
    if (flags & eFlagCheck) {
        // A bogus length must not walk four billion addresses: past the code space every byte passes
        // the range rule, and the block-end rule below refuses the block.
        const unsigned long long nEnd = static_cast<unsigned long long>(address) + length;
        const unsigned long long nScanEnd =
            std::min<unsigned long long>(nEnd, std::max<unsigned long long>(pChip->unFlashSize, FLASH_IMAGE_SIZE));
        for (unsigned long long x = address; x < nScanEnd; ++x) {
            // The first refused byte stops the scan with one box. errAddr then names the block's
            // start, not that byte.
            if (!CheckCodeRange(static_cast<UINT>(x))) {
                m_pSession->Box(m_strMessage);
                errAddr = address;
                return 1;
            }
        }
        // A block must end before the last flash byte.
        if (address >= pChip->unFlashSize || nEnd >= pChip->unFlashSize) {
            // errAddr is the block's end when it fits in a UINT, else its start. E.g. flash 0x4000
            // with block 0x3F00 of length 0x100: the end 0x4000 is refused, and errAddr is 0x4000.
            errAddr = nEnd >= pChip->unFlashSize && nEnd <= 0xFFFFFFFFull ? static_cast<UINT>(nEnd) : address;
            return 1;
        }
    }
    return -1;
}

// The frame both block writes share: the checks, the write when the flags ask for it (false: the block
// failed), the log line.
int CFlashCtrl::WriteChecked(UINT address, UINT length, UINT& errAddr, BYTE flags, const BYTE* data,
                             const std::function<bool(const CIcInfo&)>& write)
{
    const CIcInfo* pChip = m_pSession->GetChipInfo();
    if (!pChip || !data)
        return 1;
    const int nCheck = CheckBlock(address, length, errAddr, flags);
    // A result of 0 or more means the checks decided the block; -1 goes on to the write.
    if (nCheck >= 0)
        return nCheck;
    // Without eFlagWrite nothing is written and a block that passed the checks counts as success;
    // ProgramBlocks' check-only pass relies on this.
    if ((flags & eFlagWrite) && !write(*pChip)) {
        errAddr = address;
        return 1;
    }
    m_pSession->LogText("BOOL CFlashCtrl::WriteToFlash() Exit\n");
    return 0;
}

int CFlashCtrl::WriteToFlash(UINT address, UINT pre, const BYTE* image, UINT length, UINT post, UINT& errAddr,
                             BYTE flags)
{
    return WriteChecked(address, length, errAddr, flags, image, [&](const CIcInfo& chip) {
        // The write starts pre bytes before address and runs length + pre + post bytes from the
        // image; a pre larger than address fails the block.
        if (pre > address || !WriteCode(image + address - pre, address - pre, length + pre + post))
            return false;
        // The reserved bytes go back from the image, widened to the write unit; a failure here is not
        // the block's.
        UINT nFirst = chip.VECTOR;
        // Five reserved bytes from VECTOR are widened to the write unit, or to 1 when the unit is
        // 0. E.g. VECTOR 0x33 with unit 4 writes 8 bytes from 0x30.
        UINT nLength = 5;
        WidenSpan(nFirst, nLength, std::max<DWORD>(chip.nWriteWordUnit, 1));
        WriteCode(image + nFirst, nFirst, nLength);
        return true;
    });
}

int CFlashCtrl::WriteToFlash(UINT address, const BYTE* data, UINT length, UINT& errAddr, BYTE flags)
{
    return WriteChecked(address, length, errAddr, flags, data, [&](const CIcInfo& chip) {
        if (!WriteCode(data, address, length))
            return false;
        // The five fill bytes are written unwidened at VECTOR, and their result does not change
        // the block's.
        static const BYTE kReserved[kVectorFillBytes] = {kVectorFill, kVectorFill, kVectorFill, kVectorFill,
                                                         kVectorFill};
        WriteCode(kReserved, chip.VECTOR, sizeof kReserved);
        return true;
    });
}

namespace {
int CompareBlock(CFlashSession& session, const BYTE* expected, const BYTE* read, UINT length)
{
    CLogFile* pLog = session.GetMainLog();
    if (pLog)
        pLog->LogString("Start Verify\n");
    // Every byte pair is logged, eight per line, up to and including the first mismatch; the first
    // mismatch returns 1.
    for (UINT i = 0; i < length; ++i) {
        if (pLog) {
            if (i % 8 == 0)
                pLog->LogString("\n");
            pLog->LogPrintf("W:0x%02X R:0x%02X,", expected[i], read[i]);
        }
        if (expected[i] != read[i]) {
            if (pLog)
                pLog->LogString("\nVerify Failed\n");
            return 1;
        }
    }
    if (pLog)
        pLog->LogString("\n");
    return 0;
}
}  // namespace

// The page-lock rule before a verification: -1 lets it go on; otherwise the block's result.
int CFlashCtrl::VerifyGate(UINT address, UINT length, UINT& errAddr)
{
    // On a refusal errAddr is left as the caller set it; only a passing gate clears it.
    if (PageLockRule(address, length) != ePagePass)
        return 1;
    errAddr = 0;
    return -1;
}

int CFlashCtrl::VerifyFlash(UINT address, const BYTE* data, UINT length, UINT& errAddr)
{
    m_pSession->LogText("\nCFlashCtrl::VerifyFlash()\n");
    const int nGate = VerifyGate(address, length, errAddr);
    if (nGate >= 0)
        return nGate;
    if (!data)
        return 1;
    std::vector<BYTE> buf(length, 0);
    // The flow step runs again before each block read; a failure of either the step or the read
    // fails the block.
    if (!m_pSession->m_FlowControl.RunFlowStep("Verify_FlashRom") || !ReadCode(buf.data(), address, length)) {
        m_pSession->LogText("Verify Failed\n");
        return 1;
    }
    return CompareBlock(*m_pSession, data, buf.data(), length);
}

int CFlashCtrl::VerifyFlash(UINT address, const BYTE* data, UINT length, UINT& errAddr, const BYTE* readBack)
{
    const int nGate = VerifyGate(address, length, errAddr);
    if (nGate >= 0)
        return nGate;
    if (!data || !readBack)
        return 1;
    // readBack must hold address + length bytes; VerifyBlock checks this before calling.
    return CompareBlock(*m_pSession, data, readBack + address, length);
}

int CFlashCtrl::EraseFlash()
{
    CIcInfo* pChip = m_pSession->GetChipInfo();
    BYTE* rom = m_pSession->GetRomImage();
    CLogFile* pLog = m_pSession->GetMainLog();
    // The code end must lie inside one image, so the zeroed buffer covers every byte written.
    if (!pChip || !rom || pChip->unCodeEndAddr >= FLASH_IMAGE_SIZE)
        return 1;
    if (!m_pSession->m_FlowControl.RunFlowStep("Erase_Write_0"))
        return 1;
    m_pSession->LogText("int EraseFlash (void)\n");

    // The IAP size only appears in the log line below.
    DWORD s = 0;
    const DWORD nOpt = pChip->IapOptionIndex;
    // The IAP size comes from the option byte's low nibble, n: 0 gives 0, 1 gives 1, and any other
    // n gives 2^n (3 gives 8). It stays 0 when the last option byte's bit 7 locks the chip.
    if (pChip->IAPADDR != 255 && pChip->IAPADDR < kOptionBytes && pChip->RomType().bUnlocksProtected) {
        BYTE opt[kOptionBytes] = {};
        ApplyOptionMasks(opt, sizeof opt, *pChip, pChip->OPT_HEX_A, pChip->OPT_HEX_O, kApplyToBuffer);
        const bool bLocked = nOpt >= 1 && nOpt <= kOptionBytes && (opt[nOpt - 1] & 0x80);
        const BYTE n = opt[pChip->IAPADDR] & 0x0F;
        if (!bLocked)
            s = n == 0 ? 0 : n == 1 ? 1 : (1u << n);
    }

    // Two image sizes of the session's ROM buffer are cleared, and the erase writes those zeros
    // over 0 through the code end.
    std::memset(rom, 0, 2 * FLASH_IMAGE_SIZE);
    if (LogOn()) {
        m_pSession->LogText("Before Erase Rom\n");
        ReadSystemConfig(false);
    }
    if (pLog)
        pLog->LogPrintf("Write 0 to Flash , 0 ~ 0x%4X\n", static_cast<unsigned>(pChip->unCodeEndAddr));
    const UINT nSize = pChip->unCodeEndAddr + 1;
    if (!WriteCode(rom, 0, nSize)) {
        m_pSession->LogText("EraseFlash failed!\n");
        return 1;
    }
    if (LogOn()) {
        m_pSession->LogText("After Erase Rom\n");
        ReadSystemConfig(false);
    }
    // The buffer starts at 0xFF, and every byte read back must be 0; the first nonzero byte fails
    // the erase and logs its index.
    std::vector<BYTE> buf(nSize, 0xFF);
    const BOOL bRead = ReadCode(buf.data(), 0, nSize);
    if (pLog) {
        pLog->LogPrintf("Buf_cal,size = %u, 0x%4X\n", nSize, static_cast<unsigned>(pChip->unFlashSize - s));
        pLog->LogHexDump(buf.data(), static_cast<int>(nSize));
    }
    if (!bRead)
        return 1;
    for (UINT i = 0; i < nSize; ++i) {
        if (buf[i] != 0) {
            if (pLog)
                pLog->LogPrintf("EraseFlash failed!\n if(Buf_cal[%u] != 0) ", i);
            if (LogOn())
                ReadSystemConfig(false);
            return 1;
        }
    }
    m_pSession->LogText("int EraseFlash (void) Exit\n");
    return 0;
}

BOOL CFlashCtrl::WriteNMIsection()
{
    const CIcInfo* pChip = m_pSession->GetChipInfo();
    const BYTE* nmi = m_pSession->GetNmiImage();
    m_pSession->LogText("BOOL CFlashCtrl::WriteNMIsection()\n");
    if (!pChip || !nmi)
        return FALSE;
    // The flow step's result is kept, and the link still switches to ICE mode when the step fails.
    const BOOL bPrepared = m_pSession->m_FlowControl.RunFlowStep("Erase_WriteSystemConfig");
    SetLinkMode(eIceMode);
    const DWORD nOpt = pChip->IapOptionIndex;
    // The write runs only when OPT_SADDR plus IapOptionIndex bytes fit in the image; e.g.
    // OPT_SADDR 0xFFF0 with 0x20 bytes is refused.
    BOOL bOk = bPrepared && pChip->OPT_SADDR <= FLASH_IMAGE_SIZE && nOpt <= FLASH_IMAGE_SIZE - pChip->OPT_SADDR &&
        WriteCode(nmi + pChip->OPT_SADDR, pChip->OPT_SADDR, nOpt);
    if (!bOk)
        m_pSession->m_Progress.Printf("Write ROM failed!\n");
    m_pSession->LogText("BOOL CFlashCtrl::WriteNMIsection() Exit\n");
    return bOk;
}

int CFlashCtrl::LinkMode() const
{
    const COzDriver* pIce = m_pSession->GetOzDriver();
    // Without a driver the link counts as being in ICE mode.
    return pIce ? pIce->LinkMode() : eIceMode;
}

void CFlashCtrl::SetLinkMode(int nMode)
{
    if (COzDriver* pIce = m_pSession->GetOzDriver())
        pIce->SetLinkMode(nMode);
}

void CFlashCtrl::ReadRom()
{
    const CIcInfo* pChip = m_pSession->GetChipInfo();
    if (!pChip)
        return;
    const int nSaved = LinkMode();
    // The guard restores the mode found on entry on every exit; the read itself runs in writer
    // mode.
    CScopeExit restore([this, nSaved] { SetLinkMode(nSaved); });
    SetLinkMode(eWtriterMode);
    m_pSession->LogText("\nCFlashCtrl::ReadRom()\n");
    // The read is capped at one image size even when the flash is larger.
    std::vector<BYTE> buf(std::min<DWORD>(pChip->unFlashSize, FLASH_IMAGE_SIZE), 0);
    ReadCode(buf.data(), 0, static_cast<UINT>(buf.size()));
    m_pSession->LogText("\n");
}

void CFlashCtrl::ReadSystemConfig(bool keepMode)
{
    const CIcInfo* pChip = m_pSession->GetChipInfo();
    if (!pChip)
        return;
    // Without keepMode the read runs in writer mode and the mode it found comes back after it.
    const int nSaved = LinkMode();
    CScopeExit restore([this, nSaved, keepMode] {
        if (!keepMode)
            SetLinkMode(nSaved);
    });
    if (!keepMode)
        SetLinkMode(eWtriterMode);
    m_pSession->LogText("**********************************\n");
    m_pSession->LogText("Read System Config from Chip:\n");
    // The buffer holds at least one byte, even for a chip with no option bytes.
    std::vector<BYTE> buf(std::max<DWORD>(pChip->IapOptionIndex, 1), 0);
    ReadCode(buf.data(), pChip->OPT_SADDR, pChip->IapOptionIndex);
    m_pSession->LogText("\n**********************************\n");
}
