// The download entry points of the central object: the image and burn file made at connect, the
// erase (the IDE's flash item 19), programming, verification and the final configuration write (item
// 20), the debug page's one-button download, the ID buttons, and the standalone HEX download.
#include <algorithm>
#include <vector>

#include "chipdb/IcInfo.h"
#include "common/FileUtil.h"
#include "common/LogFile.h"
#include "flash/DownloadJournal.h"
#include "flash/FlashLoad.h"
#include "flash/FlashSession.h"
#include "ice/COzDriver.h"
#include "platform/Format.h"
#include "platform/Path.h"
#include "platform/TextFile.h"
#include "platform/ui/MessageBox.h"

bool CFlashSession::PrepareDownloadImage()
{
    const std::string strBase = GetOutputBase();
    if (!m_FlashCtrl.PrepareImage(strBase)) {
        m_Progress.Done();
        StopTarget();
        TellDisconnected();
        return false;
    }
    CIcInfo* pChip = GetChipInfo();
    const std::string strPath = m_Custom.bNameChange ? strBase + m_Custom.strExtension : strBase + ".ozmi";
    CIcInfo* pBurnChip = pChip;
    CIcInfo* pSecond = GetSecondChipInfo();
    if (m_bUseSecondChip && pSecond) {
        pSecond->SYSCFG[0] = pChip->SYSCFG[0];
        pSecond->SYSCFG[1] = pChip->SYSCFG[1];
        pBurnChip = pSecond;
    }
    BYTE crc[2] = {0, 0};
    SetBurnMakeStatus(static_cast<BYTE>(MakeDownloadBurnFile(*pBurnChip, strPath, strBase, crc)));
    // A chip whose CRC bytes the board did not take fails its own check of the program at reset.
    if (!IsDownloadOnly() && m_bCrc16Allowed && m_bCrc16Option && pChip->OnChipCRC16.EnableDebug == 1 &&
        !m_FlashCtrl.WriteCode(crc, pChip->OnChipCRC16.unCRC16LoAddr, 2)) {
        Box("The board did not take the program's CRC16; the target is not connected.");
        m_Progress.Done();
        StopTarget();
        TellDisconnected();
        return false;
    }
    const std::string strTemp = GetTempFolder();
    if (!strTemp.empty() && platform::IsDirectory(strTemp))
        DeleteFolderTree(strTemp, true);
    m_bHexPrepared = platform::ReadFileBytes(strBase + ".hex", m_strHexPrepared);
    return true;
}

bool CFlashSession::HexChangedSincePrepared()
{
    std::string now;
    return m_bHexPrepared && (!platform::ReadFileBytes(GetOutputBase() + ".hex", now) || now != m_strHexPrepared);
}

int CFlashSession::InitDevFlash()
{
    CLogFile* pLog = GetMainLog();
    const HostLinkRecord& link = GetHostLink();
    LogText("int COzmiInfo::InitDevFlash (void)\n");
    if (link.pbFlashOutput)
        *link.pbFlashOutput = 1;
    if (link.pOptions) {
        link.pOptions->dwOptFlags &= ~OPT_ERASE;
        if (m_bForceErase)
            link.pOptions->dwOptFlags |= OPT_ERASE;
        if (!(link.pOptions->dwOptFlags & OPT_ERASE))
            return 0;
    }
    m_Progress.SetText("Flash Erase...");
    m_Progress.SetPercent(0);
    if (COzDriver* pIce = GetOzDriver())
        JournalDownloadBegun(*pIce, m_Progress);
    if (m_FlashCtrl.EraseFlash() != 0) {
        LogText("Flash Erase failed.\n");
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
    if (pLog && pLog->IsEnabled()) {
        pLog->LogString("After Flash Erase");
        m_FlashCtrl.ReadRom();
        m_FlashCtrl.ReadSystemConfig(false);
    }
    LogText("int COzmiInfo::InitDevFlash (void) Exit\n");
    return 0;
}

int CFlashSession::FlashLoad(bool bKeepTarget) { return CFlashLoad(*this).Run(bKeepTarget); }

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
    auto fail = [&](const std::string& text) {
        platform::ui::MessageBox(nullptr, text, "", MB_OK);
        pIce->API_OZ4710_StopTarget();
        return 0;
    };
    // Without a board every write below would go nowhere, and a file without blocks would still end
    // in "Download Successful!".
    if (pIce->API_OZ4710_Init(1) != 0)
        return fail("Download Failed!");
    if (pszFlowStep && !m_pSession->m_FlowControl.RunFlowStep(pszFlowStep))
        return fail("Download Failed!");
    // A file that did not load must not be written in part.
    if (!LoadHexForDownload(name, 0x8000, nameHasExtension))
        return fail("Download Failed!");
    auto allowWriter = [&] {
        pIce->SetLinkMode(eIceMode);
        pIce->EnableEnterWriterMode(1);
    };
    pIce->SetLinkMode(eIceMode);
    if (!pIce->API_ICE_SetICEType(pChip->RomType().dwCode, static_cast<int>(pChip->ICROM_DLTIME),
                                  static_cast<int>(pChip->ICROM_BUSY), static_cast<int>(pChip->ICROM_IIC2),
                                  pChip->IceOptFlag0, pChip->IceDelayFlag, pChip->bWriteWord, 0))
        return fail("Download Failed!");
    pIce->EnableEnterWriterMode(1);
    JournalDownloadBegun(*pIce, m_pSession->m_Progress);
    // The erase clears the code area as the download's own erase does; above the code end lie the top
    // block and the option bytes with the chip's oscillator trim.
    if (erase) {
        const std::vector<BYTE> zeros(pChip->unCodeEndAddr < FLASH_IMAGE_SIZE ? pChip->unCodeEndAddr + 1 : 0, 0);
        if (zeros.empty() || !WriteCode(zeros.data(), 0, static_cast<UINT>(zeros.size())))
            return fail("Erase Failed!");
    }
    CHexReader& reader = m_pSession->m_HexReader;
    for (int i = 0; i < reader.GetBlocks().GetSize(); ++i) {
        const HexBlock b = reader.GetBlocks().GetAt(i);
        allowWriter();
        const UINT nStart = b.nStart & 0xFFFFFF;
        if (nStart > 0xFFFF ||
            !pIce->API_ICE_WriteCodeAnyLen(reader.GetImage() + b.nStart, static_cast<WORD>(nStart), b.nLength & 0xFFFF,
                                           0x8000, pChip->RomType().dwCode, FALSE, pChip->bDelayMode))
            return fail("Download Failed!");
    }
    // A board may acknowledge writes it did not do: success is told only of blocks read back whole.
    for (int i = 0; i < reader.GetBlocks().GetSize(); ++i) {
        const HexBlock b = reader.GetBlocks().GetAt(i);
        allowWriter();
        const UINT nStart = b.nStart & 0xFFFFFF;
        const UINT nLength = b.nLength & 0xFFFF;
        std::vector<BYTE> back(nLength, 0);
        const BYTE* expected = reader.GetImage() + b.nStart;
        if (!ReadCode(back.data(), nStart, nLength))
            return fail(platform::Format("Download Failed!\nThe flash could not be read back at 0x%04X.", nStart));
        const auto diff = std::mismatch(back.begin(), back.end(), expected).first;
        if (diff != back.end())
            return fail(platform::Format("Download Failed!\nVerify failed at 0x%04X.",
                                         static_cast<unsigned>(nStart + (diff - back.begin()))));
    }
    JournalDownloadDone(*pIce);
    // Flash holds the file, but a chip the board did not start runs nothing of it.
    if (!pIce->API_OZ4710_EnterICEMode(pIce->CurrentBoard()) || !pIce->API_OZ4710_ResetNoBreak(pIce->CurrentBoard()))
        return fail("Download Failed!\nThe program was written and verified, but the board did not reset the chip.");
    pIce->API_OZ4710_StopTarget();
    platform::ui::MessageBox(nullptr, "Download Successful!", "", MB_OK);
    return 1;
}
