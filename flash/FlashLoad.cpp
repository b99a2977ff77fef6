/*
 * Runs one flash load from start to end. Load checks the chip and the writer, stamps the reserved
 * vector bytes into a whole code image, writes every block the CLoadBlockSource yields, then
 * verifies them against one whole read-back or per-block reads. Configure then reads the chip's
 * configuration bytes, merges them with the project's and writes the result, and Run finishes with
 * the final reset. Finish is armed first in Run, so it runs on every exit unless Run dismisses it.
 * m_nBytes counts programmed bytes, then is reset and counts verified bytes for the "Done" lines.
 */
#include "flash/FlashLoad.h"

#include <algorithm>
#include <cstring>

#include "chipdb/IcInfo.h"
#include "common/LogFile.h"
#include "common/ScopeExit.h"
#include "flash/DownloadJournal.h"
#include "flash/FlashSession.h"
#include "ice/COzDriver.h"
#include "platform/Clock.h"
#include "platform/ui/MessageBox.h"

namespace {
// A failure result that is never 0 (success to the IDE): an address, or for address 0 the same
// address with its code-space byte.
UINT FailingAddress(UINT address) { return address != 0 ? address : 0xFF000000u; }

// A total of 0 gives 100, so nothing divides by zero. The 64-bit product keeps done * 100 from
// overflowing a UINT; e.g. done 3000 of total 12000 gives 25.
UINT Percent(UINT done, UINT total)
{
    return total == 0 ? 100 : static_cast<UINT>(static_cast<unsigned long long>(done) * 100 / total);
}

// A download request always takes HEX blocks. Otherwise the whole code image is used only when the
// CRC16 is both allowed and chosen, and the IDE's segments are used in every other case.
CLoadBlockSource::Kind SourceKind(const CFlashSession& s)
{
    if (s.m_bDownloadRequested)
        return CLoadBlockSource::eHexBlocks;
    return s.m_bCrc16Allowed && s.m_bCrc16Option ? CLoadBlockSource::eCodeImage : CLoadBlockSource::eIdeSegments;
}

// The on-chip CRC16 in the code image (not in the information area): the burn-file maker placed it in the
// reader's image at these two addresses, low byte first.
std::vector<UINT> ChecksumBytes(const CFlashSession& s, const CIcInfo* pChip)
{
    // Returns an empty list when there is no chip, when the CRC16 is not both allowed and chosen,
    // or when the chip stores the CRC16 in its information ROM (Write2InfoRom nonzero).
    if (!pChip || !s.m_bCrc16Allowed || !s.m_bCrc16Option || pChip->OnChipCRC16.Write2InfoRom != 0)
        return {};
    return {pChip->OnChipCRC16.unCRC16LoAddr, pChip->OnChipCRC16.HiAddr};
}
}  // namespace

// Chip, driver and link are taken from the session once. The options fall back to
// OPT_DEFAULT_FLAGS when the host passes none. The source gets the code size (code end + 1, or 0
// without a chip) and whether the chip writes units of 4 bytes or more.
CFlashLoad::CFlashLoad(CFlashSession& session)
    : m_Session(session), m_pChip(session.GetChipInfo()), m_pIce(session.GetOzDriver()), m_Link(session.GetHostLink()),
      m_dwOpt(m_Link.pOptions ? m_Link.pOptions->dwOptFlags : OPT_DEFAULT_FLAGS),
      m_Source(SourceKind(session), session.m_HexReader, m_Link, m_pChip ? m_pChip->unCodeEndAddr + 1 : 0,
               m_pChip && m_pChip->bWriteWord && m_pChip->nWriteWordUnit >= 4, ChecksumBytes(session, m_pChip))
{
}

int CFlashLoad::Run(bool bKeepTarget)
{
    m_Session.LogText("int COzmiInfo::FlashLoad()\n");
    // Armed before anything else, so failures from Load or from the final reset still close the
    // progress, stop the target unless it is kept, clear the output flag and save the options.
    CScopeExit finish([this, bKeepTarget] { Finish(bKeepTarget); });
    const UINT r = Load();
    // A nonzero Load result is passed on unchanged: 1 for an early failure, or a failing address.
    if (r != 0)
        return static_cast<int>(r);
    // The journal records a finished download only after programming, verification and
    // configuration all succeeded.
    JournalDownloadDone(*m_pIce);
    // Items 19 and 20 come as a pair; a load without the erase before leaves the target connected.
    if (m_Link.pbFlashOutput && *m_Link.pbFlashOutput == 0) {
        // Dismissing skips all of Finish: the target is not stopped, the progress stays open and
        // the options are not saved.
        finish.Dismiss();
        return 0;
    }
    // A refused reset turns an otherwise good load into result 1.
    if (!FinalReset()) {
        m_Session.m_Progress.Error("The board did not reset the chip after the download.");
        return 1;
    }
    return 0;
}

UINT CFlashLoad::Load()
{
    // Without a chip or a driver the load fails before any board access.
    if (!m_pChip || !m_pIce)
        return 1;
    if (!m_Session.m_FlashCtrl.CheckDownloadOnlyWriter())
        return 1;
    if (m_Source.GetKind() == CLoadBlockSource::eCodeImage)
        FillVectorBytes();
    // With no options record, programming always runs; with one, it runs only when OPT_PROGRAM is
    // set.
    if ((!m_Link.pOptions || (m_dwOpt & OPT_PROGRAM)) && !Program())
        return 1;
    // Verification and the system configuration; without the verify bit the flow goes on to the final
    // reset.
    return (m_dwOpt & OPT_VERIFY) ? Verify() : 0;
}

// The code image is written whole, and the byte writes then fill the reserved bytes at the debug vector,
// as the burn image holds them: the image the verify compares with holds them too.
void CFlashLoad::FillVectorBytes()
{
    BYTE* image = m_Session.m_HexReader.GetImage();
    // The end is computed in 64 bits so a large VECTOR cannot wrap. The five bytes are filled only
    // when they lie inside both the image and the code space; e.g. VECTOR 0x33 needs an image of
    // at least 0x38 bytes and a code end of at least 0x37.
    const unsigned long long nEnd = 0ull + m_pChip->VECTOR + kVectorFillBytes;
    if (image && nEnd <= m_Session.m_HexReader.GetImageSize() && nEnd <= m_pChip->unCodeEndAddr + 1ull)
        std::memset(image + m_pChip->VECTOR, kVectorFill, kVectorFillBytes);
}

void CFlashLoad::Finish(bool bKeepTarget)
{
    m_Session.m_Progress.Done();
    if (!bKeepTarget)
        m_Session.StopTarget();
    // The host's flag goes back to 0 after each finished run; a later run that still finds it 0
    // dismisses this finish.
    if (m_Link.pbFlashOutput)
        *m_Link.pbFlashOutput = 0;
    m_Session.LogText("int COzmiInfo::FlashLoad() Exit\n");
    m_Session.SaveProjectOptionsIfReady();
}

bool CFlashLoad::FinalReset()
{
    // With the skip setting there is no reset at all, and the result is success.
    if (m_Session.m_Settings.bSkipFinalHardwareReset)
        return true;
    if (!m_Session.m_FlowControl.RunFlowStep("Final_Reset_Chip"))
        return false;
    // Only chips marked V3b8PlusFinalReset on firmware below 3.b9 get an explicit enter-ICE and
    // reset-without-break; all other chips need only the flow step to succeed.
    if (m_pChip->V3b8PlusFinalReset != 0 && m_pIce->IsFWVersionBelow("3.b9"))
        return m_pIce->API_OZ4710_EnterICEMode(m_pIce->CurrentBoard()) &&
            m_pIce->API_OZ4710_ResetNoBreak(m_pIce->CurrentBoard());
    return true;
}

// ---- programming ---------------------------------------------------------------------------------

bool CFlashLoad::Program()
{
    CProgressReporter& progress = m_Session.m_Progress;
    progress.SetText("Loading...");
    CLogFile* pLog = m_Session.GetMainLog();
    // The chip's configuration goes to the log before programming only when logging is on.
    if (pLog && pLog->IsEnabled())
        m_Session.m_FlashCtrl.ReadSystemConfig(false);
    const BYTE status = m_Session.GetBurnMakeStatus();
    // Burn-maker statuses 11 and 13 stop the load before any block is written.
    if (status == 11 || status == 13) {
        progress.Error(status == 11 ? "IAP area error!" : "On Chip CRC16 error!");
        return false;
    }
    // The optional box holds the download until the user closes it.
    if (m_Session.m_bShowMsgBoxBeforeDownload)
        platform::ui::MessageBox(nullptr, "Downloading", "Hold", MB_OK);
    JournalDownloadBegun(*m_pIce, progress);
    if (!ProgramBlocks())
        return false;
    progress.SetPercent(100);
    progress.Printf("Flash Write Done: %u bytes programmed.\n", m_nBytes);
    progress.Done();
    return true;
}

bool CFlashLoad::ProgramBlocks()
{
    CProgressReporter& progress = m_Session.m_Progress;
    // The code image first passes every segment through the checks alone (eFlagCheck without
    // eFlagWrite), so a range or page-lock refusal stops the load before any byte is written.
    if (m_Source.GetKind() == CLoadBlockSource::eCodeImage) {
        if (!m_Source.WalkSegments([this](const LoadBlock& b) { return WriteBlock(b, CFlashCtrl::eFlagCheck); }))
            return false;
        progress.SetPercent(20);
    }
    // The code image is one block of its own size: its progress ends at 100.
    return m_Source.Walk([&](const LoadBlock& b) {
        if (!WriteBlock(b, m_Source.WriteFlags(b)))
            return false;
        m_nBytes += b.nLength;
        // Bias and total place each block inside its own share of the bar; e.g. bias 0, total
        // 4096, after 1024 bytes gives 25%.
        progress.SetPercent(Percent(m_nBytes + b.nPercentBias, b.nPercentTotal));
        return true;
    });
}

bool CFlashLoad::WriteBlock(const LoadBlock& b, BYTE flags)
{
    CFlashCtrl& ctrl = m_Session.m_FlashCtrl;
    UINT errAddr = 0;
    int res;
    // A unit-image block is widened to whole write units, and the extra bytes come from the image.
    // E.g. unit 4, start 0x102, length 5 widens to 0x100 with 8 units: pre 2, post 1.
    if (b.pUnitImage) {
        UINT nFirst = b.nStart;
        UINT nUnits = b.nLength;
        ctrl.WidenToUnit(nFirst, nUnits);
        const UINT pre = b.nStart - nFirst;
        res = ctrl.WriteToFlash(b.nStart, pre, b.pUnitImage, b.nLength, nUnits - b.nLength - pre, errAddr, flags);
    } else {
        res = ctrl.WriteToFlash(b.nStart, b.pData, b.nLength, errAddr, flags);
    }
    if (res == 0)
        return true;
    // errAddr is set by the controller, usually to the block's start, or to its end for a block
    // past the flash.
    m_Session.m_Progress.Error(platform::Format("Flash Write Failed at %04X", errAddr).c_str());
    return false;
}

// ---- verification --------------------------------------------------------------------------------

UINT CFlashLoad::Verify()
{
    CProgressReporter& progress = m_Session.m_Progress;
    progress.SetText("Prepare to verify...");
    progress.SetPercent(50);
    // From here m_nBytes counts verified bytes, not programmed ones.
    m_nBytes = 0;
    // A board the step could not prepare reads nothing the verify may trust.
    if (!m_Session.m_FlowControl.RunFlowStep("Verify_FlashRom")) {
        progress.Error(m_Session.FormatText("FlashReadFailed", "Flash Read Failed at %04X", 0u).c_str());
        return FailingAddress(0);
    }
    // The whole flash is read once here. The result bRead also decides later whether the
    // configuration bytes may come from this buffer.
    std::vector<BYTE> readBack(m_pChip->unFlashSize, 0);
    const BOOL bRead = m_Session.m_FlashCtrl.ReadCode(readBack.data(), 0, m_pChip->unFlashSize);
    progress.SetPercent(100);
    progress.SetText("Verifying...");
    // A failed whole read matters only for sources that compare against it; other sources read
    // each block again.
    if (!bRead && m_Source.VerifiesAgainstReadBack()) {
        progress.Error(m_Session.FormatText("FlashReadFailed", "Flash Read Failed at %04X", 0u).c_str());
        return FailingAddress(0);
    }
    bool bRetried = false;
    UINT nFailStart = 0;
    if (!VerifyBlocks(readBack, bRetried, nFailStart)) {
        progress.Error("Flash Verify Failed!! Please download again!! ***");
        m_Session.Box(m_Session.MessageText("SystemConfigVerifyFailed"));
        // The source decides which address names the failing block.
        return FailingAddress(nFailStart);
    }
    return Configure(readBack, bRead, bRetried);
}

bool CFlashLoad::VerifyBlocks(const std::vector<BYTE>& readBack, bool& bRetried, UINT& nFailStart)
{
    return m_Source.Walk([&](const LoadBlock& b) {
        if (!VerifyBlock(b, readBack, bRetried)) {
            nFailStart = m_Source.VerifyFailAddress(b);
            return false;
        }
        m_nBytes += b.nLength;
        if (m_Source.VerifyReportsProgress())
            m_Session.m_Progress.SetPercent(Percent(m_nBytes + b.nPercentBias, b.nPercentTotal));
        return true;
    });
}

bool CFlashLoad::VerifyBlock(const LoadBlock& b, const std::vector<BYTE>& readBack, bool& bRetried)
{
    CFlashCtrl& ctrl = m_Session.m_FlashCtrl;
    // Only the low 24 bits address the flash, so a code-space byte above them is dropped.
    const UINT nStart = b.nStart & 0xFFFFFF;
    UINT errAddr = 0;
    if (m_Source.VerifiesAgainstReadBack())
        return nStart <= readBack.size() && b.nLength <= readBack.size() - nStart &&
            ctrl.VerifyFlash(nStart, b.pData, b.nLength, errAddr, readBack.data()) == 0;
    int res = ctrl.VerifyFlash(nStart, b.pData, b.nLength, errAddr);
    // Up to three extra reads per block, stopping early once the board is lost. bRetried makes
    // MergedConfiguration read the whole flash again.
    for (int nRetry = 0; res != 0 && nRetry < 3 && !m_Session.BoardLost(); ++nRetry) {
        if (CLogFile* pLog = m_Session.GetMainLog())
            pLog->LogPrintf("Verify Retry %d", nRetry);
        bRetried = true;
        res = ctrl.VerifyFlash(nStart, b.pData, b.nLength, errAddr);
    }
    return res == 0;
}

// ---- the system configuration --------------------------------------------------------------------

// The configuration the chip holds now, merged with the project's, written when the load programs.
UINT CFlashLoad::Configure(std::vector<BYTE>& readBack, BOOL bRead, bool bRetried)
{
    // The link is put in ICE mode before the configuration's flow step runs.
    m_pIce->SetLinkMode(eIceMode);
    const BOOL bPrepared = m_Session.m_FlowControl.RunFlowStep("Write_ReadSystemConfig");
    BYTE newCfg[kOptionBytes] = {};
    UINT nReadAddr = 0;
    // If the flow step fails, nReadAddr is still 0, so the failure is reported at 0xFF000000.
    if (!bPrepared || !MergedConfiguration(readBack, bRead, bRetried, newCfg, nReadAddr)) {
        m_Session.m_Progress.Error(
            m_Session.FormatText("FlashReadFailed", "Flash Read Failed at %04X", nReadAddr).c_str());
        return FailingAddress(nReadAddr);
    }
    // A verify-only load merges the configuration (and records the chip's WDT state) but writes
    // nothing.
    return (m_dwOpt & OPT_PROGRAM) ? WriteFinalConfiguration(newCfg) : 0;
}

bool CFlashLoad::MergedConfiguration(std::vector<BYTE>& readBack, BOOL bRead, bool bRetried, BYTE* newCfg,
                                     UINT& nReadAddr)
{
    COzDriver* pIce = m_pIce;
    // Two-byte configuration writes are on only while merging; the guard turns them off on every
    // exit.
    pIce->EnableWriteSystemConfig2Byte(1);
    CScopeExit twoByteOff([pIce] { pIce->EnableWriteSystemConfig2Byte(0); });
    m_Session.LogText("Verify System config : the 4th time \n");
    // After a retried verify, the earlier read-back is replaced, so the configuration comes from a
    // read taken after the retries passed.
    if (bRetried)
        bRead = m_Session.m_FlashCtrl.ReadCode(readBack.data(), 0, m_pChip->unFlashSize);
    BYTE cfg[kOptionBytes] = {};
    if (!ReadConfiguration(readBack, bRead, cfg, nReadAddr))
        return false;
    // The chip's current WDT state is recorded so WriteFinalConfiguration can compare it with the
    // project's.
    m_Session.m_bChipWdtEnabled = m_pChip->IsWdtEnabled(cfg) ? 1 : 0;
    MergeConfiguration(cfg, newCfg);
    return true;
}

bool CFlashLoad::ReadConfiguration(const std::vector<BYTE>& readBack, BOOL bRead, BYTE* cfg, UINT& nReadAddr)
{
    const DWORD nOptAddr = m_pChip->OPT_SADDR;
    nReadAddr = nOptAddr;
    // When both configuration bytes lie inside the read-back, they come only from it, and a failed
    // whole read fails the merge. E.g. OPT_SADDR 0x3FFE with 16K flash: 0x4000 ≤ 0x4000.
    if (nOptAddr + 2 <= readBack.size()) {
        if (!bRead)
            return false;
        std::memcpy(cfg, readBack.data() + nOptAddr, 2);
        return true;
    }
    // The chip's oscillator trim is merged from these bytes and written back for good: they are taken
    // only when two reads agree. A read the board refused, or one that gave other bytes, is no
    // configuration, and nothing stands in for it (the word the connect read lies elsewhere).
    BYTE again[2] = {};
    CFlashCtrl& ctrl = m_Session.m_FlashCtrl;
    return ctrl.ReadCode(cfg, nOptAddr, 2) && ctrl.ReadCode(again, nOptAddr, 2) && std::memcmp(cfg, again, 2) == 0;
}

void CFlashLoad::MergeConfiguration(const BYTE* cfg, BYTE* newCfg)
{
    const CIcInfo& chip = *m_pChip;
    // The controller's merge lays the chip's current bytes over the project's; the two rules below
    // only set bits.
    m_Session.m_FlashCtrl.MergeSystemConfig(newCfg, cfg, m_pChip);
    const DWORD* movc = chip.W_LKMOVC;
    // W_LKMOVC works as enable flag, byte index and mask. When the chip description's SYSCFG has
    // every mask bit set, those bits are forced on; e.g. {1, 3, 0x40} with SYSCFG[3] & 0x40 sets
    // newCfg[3] |= 0x40.
    if (movc[0] == 1 && movc[2] != 0 && movc[2] <= 0xFF && movc[1] < kOptionBytes &&
        (chip.SYSCFG[movc[1]] & movc[2]) == movc[2])
        newCfg[movc[1]] |= static_cast<BYTE>(movc[2]);
    // IapOptionIndex counts the option bytes, so nOpt - 1 is the last one. Its bit 7 is kept when
    // SYSCFG sets it and the ROM type keeps the protect bit.
    const DWORD nOpt = chip.IapOptionIndex;
    if (nOpt >= 1 && nOpt <= kOptionBytes && (chip.SYSCFG[nOpt - 1] & 0x80) && chip.RomType().bKeepsProtectBit)
        newCfg[nOpt - 1] |= 0x80;
}

UINT CFlashLoad::WriteFinalConfiguration(const BYTE* newCfg)
{
    const SystemConfigRecord& sc = m_pChip->SystemConfig;
    // Two-byte mode applies when the chip's final write is not one-byte, when the test FRCF is
    // shown with m_bIrcfO, or when the project's WDT setting differs from the chip's.
    const bool b2Byte = sc.FinalWriteOneByte != 1 || (sc.ShowFRCFForTest == 1 && m_Session.m_bIrcfO) ||
        m_Session.m_bWdtEnabled != m_Session.m_bChipWdtEnabled;
    bool bGood = false;
    {
        COzDriver* pIce = m_pIce;
        pIce->EnableWriteSystemConfig2Byte(b2Byte ? 1 : 0);
        CScopeExit twoByteOff([pIce] { pIce->EnableWriteSystemConfig2Byte(0); });
        // Chips that write words of exactly 4 bytes take the word path; all others write bytes.
        bGood = m_pChip->bWriteWord && m_pChip->nWriteWordUnit == 4 ? WriteConfigurationWord(newCfg)
                                                                    : WriteConfigurationBytes(newCfg, b2Byte);
        if (bGood) {
            m_Session.m_Progress.SetPercent(100);
            m_Session.m_Progress.Printf("Flash Verify Done: %u bytes verified.\n", m_nBytes);
        }
    }
    if (bGood)
        return 0;
    // A failed configuration write reports OPT_SADDR as the failing address (0xFF000000 when it is
    // 0).
    m_Session.Box(m_Session.MessageText("FIRCMaybeChanged"));
    platform::Sleep(100);
    return FailingAddress(m_pChip->OPT_SADDR);
}

bool CFlashLoad::WriteConfigurationWord(const BYTE* newCfg)
{
    CFlashCtrl& ctrl = m_Session.m_FlashCtrl;
    const DWORD nOptAddr = m_pChip->OPT_SADDR;
    m_Session.LogText("Final Write System config\n");
    // The word covers OPT_SADDR - 2 through OPT_SADDR + 1, and only its last byte carries
    // newCfg[1]. E.g. OPT_SADDR 0x3FFE: 0x3FFC-0x3FFF get 0, 0, 0, newCfg[1].
    const BYTE word[4] = {0, 0, 0, newCfg[1]};
    BYTE back[4] = {};
    // The word is read back but not compared: the write's own result decides.
    if (nOptAddr < 2 || !ctrl.WriteCode(word, nOptAddr - 2, 4))
        return false;
    ctrl.ReadCode(back, nOptAddr - 2, 4);
    return true;
}

bool CFlashLoad::WriteConfigurationBytes(const BYTE* newCfg, bool b2Byte)
{
    CFlashCtrl& ctrl = m_Session.m_FlashCtrl;
    const DWORD nOptAddr = m_pChip->OPT_SADDR;
    // The length is capped at kOptionBytes so the read-back buffer always fits it; a length of 0
    // makes every try fail.
    const UINT nLen = std::min<DWORD>(m_pChip->IapOptionIndex, kOptionBytes);
    bool bGood = false;
    // Up to three write-and-read-back tries, stopping once one matches or the board is lost.
    for (int nTry = 1; nTry <= 3 && !bGood && !m_Session.BoardLost(); ++nTry) {
        if (CLogFile* pLog = m_Session.GetMainLog())
            pLog->LogPrintf("Final Write System config : %d\n", nTry);
        if (nLen > 0 && ctrl.WriteCode(newCfg, nOptAddr, nLen)) {
            platform::Sleep(100);
            BYTE back[kOptionBytes] = {};
            if (ctrl.ReadCode(back, nOptAddr, nLen)) {
                // Two-byte mode with 2 bytes compares both. Other lengths compare byte 0 only.
                // One-byte mode with exactly 2 bytes compares byte 1 only.
                if (b2Byte && nLen == 2)
                    bGood = back[0] == newCfg[0] && back[1] == newCfg[1];
                else if (b2Byte || nLen != 2)
                    bGood = back[0] == newCfg[0];
                else
                    bGood = back[1] == newCfg[1];
            }
        }
        // A failed try waits before the next one, on top of the wait after the write.
        if (!bGood)
            platform::Sleep(100);
    }
    return bGood;
}
