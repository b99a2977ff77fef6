// The download entry points of the central object: the image and burn file made at connect, the
// erase (the IDE's flash item 19), programming, verification and the final configuration write (item
// 20), the debug page's one-button download, the ID buttons, and the standalone HEX download.
#include <algorithm>
#include <cstring>
#include <vector>

#include "chipdb/IcInfo.h"
#include "common/FileUtil.h"
#include "common/LogFile.h"
#include "flash/FlashSession.h"
#include "ice/COzDriver.h"
#include "platform/Clock.h"
#include "platform/Path.h"
#include "platform/ui/MessageBox.h"

namespace
{
// A failure result that is never 0 (success to the IDE): an address, or for address 0 the same
// address with its code-space byte.
UINT FailingAddress(UINT address)
{
    return address != 0 ? address : 0xFF000000u;
}

// The IDE's flash segments, walked through its callback (code 15).
class CSegmentWalk
{
public:
    explicit CSegmentWalk(const HostLinkRecord& link) : m_pfn(link.ppfnCallback ? *link.ppfnCallback : nullptr) {}
    HostFlashSegment* First() { return Next(nullptr); }
    HostFlashSegment* Next(HostFlashSegment* p)
    {
        if (m_pfn == nullptr)
            return nullptr;
        auto* pNext = reinterpret_cast<HostFlashSegment*>(m_pfn(HOST_CB_FLASHSEGMENT, p));
        return pNext && pNext->dwLength != 0 ? pNext : nullptr;
    }

private:
    HostCallbackFn m_pfn;
};

UINT Percent(UINT done, UINT total)
{
    return total == 0 ? 100 : static_cast<UINT>(static_cast<unsigned long long>(done) * 100 / total);
}
} // namespace

bool CFlashSession::PrepareDownloadImage()
{
    const std::string strBase = GetOutputBase();
    if (!m_FlashCtrl.PrepareImage(strBase))
    {
        m_Progress.Done();
        StopTarget();
        m_Progress.PostCount(HOST_MSG_DISCONNECTED, 1, true);
        return false;
    }
    CIcInfo* pChip = GetChipInfo();
    const std::string strPath = m_Custom.bNameChange ? strBase + m_Custom.strExtension : strBase + ".ozmi";
    CIcInfo* pBurnChip = pChip;
    CIcInfo* pSecond = GetSecondChipInfo();
    if (m_bUseSecondChip && pSecond)
    {
        pSecond->SYSCFG[0] = pChip->SYSCFG[0];
        pSecond->SYSCFG[1] = pChip->SYSCFG[1];
        pBurnChip = pSecond;
    }
    BYTE crc[2] = {0, 0};
    SetBurnMakeStatus(static_cast<BYTE>(MakeDownloadBurnFile(*pBurnChip, strPath, strBase, crc)));
    if (!IsDownloadOnly() && m_bCrc16Allowed && m_bCrc16Option && pChip->OnChipCRC16.EnableDebug == 1)
        m_FlashCtrl.WriteCode(crc, pChip->OnChipCRC16.unCRC16LoAddr, 2);
    const std::string strTemp = GetTempFolder();
    if (!strTemp.empty() && platform::IsDirectory(strTemp))
        DeleteFolderTree(strTemp, true);
    return true;
}

int CFlashSession::InitDevFlash()
{
    CLogFile* pLog = GetMainLog();
    const HostLinkRecord& link = GetHostLink();
    if (pLog)
        pLog->LogString("int COzmiInfo::InitDevFlash (void)\n");
    if (link.pbFlashOutput)
        *link.pbFlashOutput = 1;
    if (link.pOptions)
    {
        link.pOptions->dwOptFlags &= ~OPT_ERASE;
        if (m_bForceErase)
            link.pOptions->dwOptFlags |= OPT_ERASE;
        if (!(link.pOptions->dwOptFlags & OPT_ERASE))
            return 0;
    }
    m_Progress.SetText("Flash Erase...");
    m_Progress.SetPercent(0);
    if (m_FlashCtrl.EraseFlash() != 0)
    {
        if (pLog)
            pLog->LogString("Flash Erase failed.\n");
        m_Progress.Error("Flash Erase failed.");
        if (pLog && pLog->IsEnabled())
            m_FlashCtrl.ReadSystemConfig(false);
        // The download ends here: the IDE's output goes back to plain text.
        if (link.pbFlashOutput)
            *link.pbFlashOutput = 0;
        return 1;
    }
    m_Progress.SetPercent(50);
    m_FlashCtrl.WriteNMIsection();
    m_Progress.Printf("Flash Erase Done.\n");
    m_Progress.SetPercent(100);
    m_Progress.Done();
    if (pLog && pLog->IsEnabled())
    {
        pLog->LogString("After Flash Erase");
        m_FlashCtrl.ReadRom();
        m_FlashCtrl.ReadSystemConfig(false);
    }
    if (pLog)
        pLog->LogString("int COzmiInfo::InitDevFlash (void) Exit\n");
    return 0;
}

int CFlashSession::FlashLoad(bool bKeepTarget)
{
    CIcInfo* pChip = GetChipInfo();
    COzDriver* pIce = GetOzDriver();
    CLogFile* pLog = GetMainLog();
    const HostLinkRecord& link = GetHostLink();
    const bool bLinkBound = link.pOptions != nullptr;
    const UINT dwOpt = bLinkBound ? link.pOptions->dwOptFlags : OPT_DEFAULT_FLAGS;
    CHexReader& reader = m_HexReader;
    CSegmentWalk segments(link);
    const bool bCrc16 = m_bCrc16Allowed && m_bCrc16Option;
    auto log = [pLog](const char* s) {
        if (pLog)
            pLog->LogString(s);
    };
    UINT r = 0;
    UINT bytes = 0;

    log("int COzmiInfo::FlashLoad()\n");
    if (!pChip || !pIce)
    {
        r = 1;
        goto end;
    }
    if (!m_FlashCtrl.CheckDownloadOnlyWriter())
    {
        r = 1;
        goto end;
    }

    if (!bLinkBound || (dwOpt & OPT_PROGRAM))
    {
        m_Progress.SetText("Loading...");
        if (pLog && pLog->IsEnabled())
            m_FlashCtrl.ReadSystemConfig(false);
        const BYTE status = GetBurnMakeStatus();
        if (status == 11 || status == 13)
        {
            m_Progress.Error(status == 11 ? "IAP area error!" : "On Chip CRC16 error!");
            r = 1;
            goto end;
        }
        if (m_bShowMsgBoxBeforeDownload)
            platform::ui::MessageBox(nullptr, "Downloading", "Hold", platform::ui::MB_OK);

        UINT errAddr = 0;
        if (m_bDownloadRequested)
        {
            const bool bUnits = pChip->bWriteWord && pChip->nWriteWordUnit >= 4;
            for (int i = 0; i < reader.GetBlocks().GetSize(); ++i)
            {
                const HexBlock b = reader.GetBlocks().GetAt(i);
                int res;
                if (bUnits)
                {
                    const UINT u = pChip->nWriteWordUnit;
                    const UINT pre = b.nStart % u;
                    UINT post = (pre + b.nLength) % u;
                    if (post != 0)
                        post = u - post;
                    res = m_FlashCtrl.WriteToFlash(b.nStart, pre, reader.GetImage(), b.nLength, post, errAddr,
                                                   CFlashCtrl::eFlagAll);
                }
                else
                {
                    res = m_FlashCtrl.WriteToFlash(b.nStart, reader.GetImage() + b.nStart, b.nLength, errAddr,
                                                   CFlashCtrl::eFlagAll);
                }
                if (res != 0)
                {
                    m_Progress.Error(platform::Format("Flash Write Failed at %04X", errAddr).c_str());
                    r = 1;
                    goto end;
                }
                bytes += b.nLength;
                m_Progress.SetPercent(Percent(bytes + 1, reader.GetTotal()));
            }
        }
        else if (bCrc16)
        {
            for (HostFlashSegment* p = segments.First(); p; p = segments.Next(p))
            {
                if (m_FlashCtrl.WriteToFlash(p->dwStart, p->pData, p->dwLength, errAddr, CFlashCtrl::eFlagCheck) != 0)
                {
                    m_Progress.Error(platform::Format("Flash Write Failed at %04X", errAddr).c_str());
                    r = 1;
                    goto end;
                }
            }
            m_Progress.SetPercent(20);
            if (m_FlashCtrl.WriteToFlash(0, reader.GetImage(), pChip->unCodeEndAddr + 1, errAddr,
                                         CFlashCtrl::eFlagWrite) != 0)
            {
                m_Progress.Error(platform::Format("Flash Write Failed at %04X", errAddr).c_str());
                r = 1;
                goto end;
            }
            bytes = pChip->unCodeEndAddr + 1;
            m_Progress.SetPercent(100);
        }
        else
        {
            for (HostFlashSegment* p = segments.First(); p; p = segments.Next(p))
            {
                if (m_FlashCtrl.WriteToFlash(p->dwStart, p->pData, p->dwLength, errAddr, CFlashCtrl::eFlagAll) != 0)
                {
                    m_Progress.Error(platform::Format("Flash Write Failed at %04X", errAddr).c_str());
                    r = 1;
                    goto end;
                }
                bytes += p->dwLength;
                m_Progress.SetPercent(Percent(bytes, p->dwTotal));
            }
        }
        m_Progress.SetPercent(100);
        m_Progress.Printf("Flash Write Done: %u bytes programmed.\n", bytes);
        m_Progress.Done();
    }

    // Verification and the system configuration; without the verify bit the flow goes on to the final
    // reset.
    if (dwOpt & OPT_VERIFY)
    {
        m_Progress.SetText("Prepare to verify...");
        m_Progress.SetPercent(50);
        bytes = 0;
        m_FlowControl.RunFlowStep("Verify_FlashRom");
        std::vector<BYTE> readBack(pChip->unFlashSize, 0);
        BOOL bRead = m_FlashCtrl.ReadCode(readBack.data(), 0, pChip->unFlashSize);
        m_Progress.SetPercent(100);
        m_Progress.SetText("Verifying...");
        // The HEX blocks and the CRC16 image are verified against this read.
        if (!bRead && (m_bDownloadRequested || bCrc16))
        {
            m_Progress.Error(FormatText("FlashReadFailed", "Flash Read Failed at %04X", 0u).c_str());
            r = FailingAddress(0);
            goto end;
        }

        UINT errAddr = 0;
        bool bFailed = false;
        bool bRetried = false;
        UINT nFailStart = 0;
        if (m_bDownloadRequested)
        {
            for (int i = 0; i < reader.GetBlocks().GetSize() && !bFailed; ++i)
            {
                const HexBlock b = reader.GetBlocks().GetAt(i);
                if (m_FlashCtrl.VerifyFlash(b.nStart, reader.GetImage() + b.nStart, b.nLength, errAddr,
                                            readBack.data()) != 0)
                {
                    bFailed = true;
                    nFailStart = b.nStart;
                    break;
                }
                bytes += b.nLength;
                m_Progress.SetPercent(Percent(bytes + 1, reader.GetTotal()));
            }
        }
        else if (bCrc16)
        {
            bytes = pChip->unCodeEndAddr + 1;
            if (m_FlashCtrl.VerifyFlash(0, reader.GetImage(), bytes, errAddr, readBack.data()) != 0)
            {
                bFailed = true;
                HostFlashSegment* p = segments.First();
                nFailStart = p ? p->dwStart : 0;
            }
        }
        else
        {
            for (HostFlashSegment* p = segments.First(); p && !bFailed; p = segments.Next(p))
            {
                int res = m_FlashCtrl.VerifyFlash(p->dwStart & 0xFFFFFF, p->pData, p->dwLength, errAddr);
                for (int nRetry = 0; res != 0 && nRetry < 3; ++nRetry)
                {
                    if (pLog)
                        pLog->LogPrintf("Verify Retry %d", nRetry);
                    bRetried = true;
                    res = m_FlashCtrl.VerifyFlash(p->dwStart & 0xFFFFFF, p->pData, p->dwLength, errAddr);
                }
                if (res != 0)
                {
                    bFailed = true;
                    nFailStart = p->dwStart & 0xFFFFFF;
                    break;
                }
                bytes += p->dwLength;
                m_Progress.SetPercent(Percent(bytes, p->dwTotal));
            }
        }
        if (bFailed)
        {
            r = FailingAddress(nFailStart);
            m_Progress.Error("Flash Verify Failed!! Please download again!! ***");
            Box(MessageText("SystemConfigVerifyFailed"));
            goto end;
        }

        // The configuration the chip holds now, merged with the project's.
        _gEVMode = eIceMode;
        m_FlowControl.RunFlowStep("Write_ReadSystemConfig");
        pIce->EnableWriteSystemConfig2Byte(1);
        log("Verify System config : the 4th time \n");
        if (bRetried)
            bRead = m_FlashCtrl.ReadCode(readBack.data(), 0, pChip->unFlashSize);
        BYTE cfg[kOptionBytes] = {};
        const DWORD nOptAddr = pChip->OPT_SADDR;
        const bool bInReadBack = nOptAddr + 2 <= readBack.size();
        const BOOL bCfgRead = bInReadBack ? bRead : m_FlashCtrl.ReadCode(cfg, nOptAddr, 2);
        if (bCfgRead && bInReadBack)
            std::memcpy(cfg, readBack.data() + nOptAddr, 2);
        // A read that failed must not pass for a configuration of zeros: the merge would clear the
        // chip's oscillator trim. The configuration read at connect stands in when there was one.
        if (!bCfgRead)
        {
            const UINT nReadAddr = bInReadBack ? 0 : nOptAddr;
            if (!m_bExpectedCfgKnown)
            {
                pIce->EnableWriteSystemConfig2Byte(0);
                m_Progress.Error(FormatText("FlashReadFailed", "Flash Read Failed at %04X", nReadAddr).c_str());
                r = FailingAddress(nReadAddr);
                goto end;
            }
            if (pLog)
                pLog->LogPrintf("Flash read at %04X failed: the configuration read at connect is used\n", nReadAddr);
            std::memcpy(cfg, m_ExpectedCfg, sizeof m_ExpectedCfg);
        }
        m_bChipWdtEnabled = pChip->IsWdtEnabled(cfg) ? 1 : 0;

        BYTE newCfg[kOptionBytes] = {};
        m_FlashCtrl.MergeSystemConfig(newCfg, cfg, pChip);
        const DWORD* movc = pChip->W_LKMOVC;
        if (movc[0] == 1 && movc[2] != 0 && movc[2] <= 0xFF && movc[1] < kOptionBytes &&
            (pChip->SYSCFG[movc[1]] & movc[2]) == movc[2])
            newCfg[movc[1]] |= static_cast<BYTE>(movc[2]);
        const DWORD nOpt = pChip->IapOptionIndex;
        if (nOpt >= 1 && nOpt <= kOptionBytes && (pChip->SYSCFG[nOpt - 1] & 0x80) && pChip->unICROM_TYPE != 6)
            newCfg[nOpt - 1] |= 0x80;
        pIce->EnableWriteSystemConfig2Byte(0);

        if (dwOpt & OPT_PROGRAM)
        {
            const SystemConfigRecord& sc = pChip->SystemConfig;
            bool b2Byte = sc.FinalWriteOneByte != 1 || (sc.ShowFRCFForTest == 1 && m_bIrcfO);
            if (m_bWdtEnabled != m_bChipWdtEnabled)
                b2Byte = true;
            pIce->EnableWriteSystemConfig2Byte(b2Byte ? 1 : 0);
            bool bGood = false;
            if (pChip->bWriteWord && pChip->nWriteWordUnit == 4)
            {
                log("Final Write System config\n");
                const BYTE word[4] = {0, 0, 0, newCfg[1]};
                BYTE back[4] = {};
                // The word is read back but not compared: the write's own result decides.
                if (nOptAddr >= 2 && m_FlashCtrl.WriteCode(word, nOptAddr - 2, 4))
                {
                    m_FlashCtrl.ReadCode(back, nOptAddr - 2, 4);
                    bGood = true;
                }
            }
            else
            {
                const UINT nLen = std::min<DWORD>(nOpt, kOptionBytes);
                for (int nTry = 1; nTry <= 3 && !bGood; ++nTry)
                {
                    if (pLog)
                        pLog->LogPrintf("Final Write System config : %d\n", nTry);
                    if (nLen > 0 && m_FlashCtrl.WriteCode(newCfg, nOptAddr, nLen))
                    {
                        platform::Sleep(100);
                        BYTE back[kOptionBytes] = {};
                        if (m_FlashCtrl.ReadCode(back, nOptAddr, nLen))
                        {
                            if (b2Byte && nLen == 2)
                                bGood = back[0] == newCfg[0] && back[1] == newCfg[1];
                            else if (b2Byte || nLen != 2)
                                bGood = back[0] == newCfg[0];
                            else
                                bGood = back[1] == newCfg[1];
                        }
                    }
                    if (!bGood)
                        platform::Sleep(100);
                }
            }
            if (!bGood)
            {
                pIce->EnableWriteSystemConfig2Byte(0);
                Box(MessageText("FIRCMaybeChanged"));
                platform::Sleep(100);
                r = FailingAddress(nOptAddr);
                goto end;
            }
            m_Progress.SetPercent(100);
            m_Progress.Printf("Flash Verify Done: %u bytes verified.\n", bytes);
            r = 0;
            pIce->EnableWriteSystemConfig2Byte(0);
        }
    }

    // Items 19 and 20 come as a pair; a load without the erase before leaves the target connected.
    if (link.pbFlashOutput && *link.pbFlashOutput == 0)
        return static_cast<int>(r);

    if (!m_Settings.bSkipFinalHardwareReset)
    {
        m_FlowControl.RunFlowStep("Final_Reset_Chip");
        if (pChip->V3b8PlusFinalReset != 0 && pIce->FWVersionText() < "3.b9")
        {
            pIce->API_OZ4710_EnterICEMode(g_hDev);
            pIce->API_OZ4710_ResetNoBreak(g_hDev);
        }
    }

end:
    m_Progress.Done();
    if (!bKeepTarget)
        StopTarget();
    if (link.pbFlashOutput)
        *link.pbFlashOutput = 0;
    log("int COzmiInfo::FlashLoad() Exit\n");
    SaveProjectOptionsIfReady();
    return static_cast<int>(r);
}

bool CFlashSession::DownloadCommand()
{
    m_bDownloadRequested = 1;
    if (InitTarget())
        return false;
    if (!PrepareDownloadImage())
        return false;
    if (InitDevFlash() != 0)
        return false;
    return FlashLoad() == 0;
}

bool CFlashSession::ReadIdCommand(int& id)
{
    if (InitTarget())
        return false;
    return m_FlashCtrl.ReadID(id) != FALSE;
}

bool CFlashSession::WriteIdCommand(int id)
{
    if (InitTarget())
        return false;
    return m_FlashCtrl.WriteID(id) != FALSE;
}

int CFlashCtrl::DownloadHexFile(const char* hexPath, bool erase)
{
    return hexPath ? DownloadHexBlocks(hexPath, true, erase, nullptr) : 0;
}

int CFlashCtrl::DownloadHexBlocks(const std::string& name, bool nameHasExtension, bool erase, const char* pszFlowStep)
{
    CIcInfo* pChip = m_pSession->GetChipInfo();
    COzDriver* pIce = m_pSession->GetOzDriver();
    if (!pChip || !pIce)
        return 0;
    auto fail = [&](const char* text) {
        platform::ui::MessageBox(nullptr, text, "", platform::ui::MB_OK);
        pIce->API_OZ4710_StopTarget();
        return 0;
    };
    // Without a board every write below would go nowhere, and a file without blocks would still end
    // in "Download Successful!".
    if (pIce->API_OZ4710_Init(1) != 0)
        return fail("Download Failed!");
    if (pszFlowStep)
        m_pSession->m_FlowControl.RunFlowStep(pszFlowStep);
    // A file that did not load must not be written in part.
    if (!LoadHexForDownload(name, 0x8000, nameHasExtension))
        return fail("Download Failed!");
    auto allowWriter = [&] {
        _gEVMode = eIceMode;
        pIce->EnableEnterWriterMode(1);
    };
    _gEVMode = eIceMode;
    pIce->API_ICE_SetICEType(pChip->unICROM_TYPE, static_cast<int>(pChip->ICROM_DLTIME),
                             static_cast<int>(pChip->ICROM_BUSY), static_cast<int>(pChip->ICROM_IIC2),
                             pChip->IceOptFlag0, pChip->IceDelayFlag, pChip->bWriteWord, 0);
    pIce->EnableEnterWriterMode(1);
    // The erase clears the code area as the download's own erase does; above the code end lie the top
    // block and the option bytes with the chip's oscillator trim.
    if (erase)
    {
        const std::vector<BYTE> zeros(pChip->unCodeEndAddr < FLASH_IMAGE_SIZE ? pChip->unCodeEndAddr + 1 : 0, 0);
        if (zeros.empty() || !WriteCode(zeros.data(), 0, static_cast<UINT>(zeros.size())))
            return fail("Erase Failed!");
    }
    CHexReader& reader = m_pSession->m_HexReader;
    for (int i = 0; i < reader.GetBlocks().GetSize(); ++i)
    {
        const HexBlock b = reader.GetBlocks().GetAt(i);
        allowWriter();
        const UINT nStart = b.nStart & 0xFFFFFF;
        if (nStart > 0xFFFF || !pIce->API_ICE_WriteCodeAnyLen(reader.GetImage() + b.nStart, static_cast<WORD>(nStart),
                                                              b.nLength & 0xFFFF, 0x8000, pChip->unICROM_TYPE, FALSE,
                                                              pChip->bDelayMode))
            return fail("Download Failed!");
    }
    pIce->API_OZ4710_EnterICEMode(g_hDev);
    pIce->API_OZ4710_ResetNoBreak(g_hDev);
    pIce->API_OZ4710_StopTarget();
    platform::ui::MessageBox(nullptr, "Download Successful!", "", platform::ui::MB_OK);
    return 1;
}
