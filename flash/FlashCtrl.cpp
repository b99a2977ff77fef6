// The flash controller's chip checks, configuration merge, HEX loading and target initialisation.
#include "flash/FlashCtrl.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "chipdb/ChipDescription.h"
#include "chipdb/ChipNotes.h"
#include "chipdb/ChipPaths.h"
#include "chipdb/IcInfo.h"
#include "chipdb/OptionRules.h"
#include "common/ByteBuffer.h"
#include "common/LogFile.h"
#include "flash/FlashSession.h"
#include "ice/COzDriver.h"
#include "platform/Clock.h"
#include "platform/Format.h"
#include "platform/Path.h"
#include "platform/TextFile.h"

namespace
{
const char kIdMismatch[] = "ID mismatch. Please recheck EV board or MivoC selected device.\n";

std::string HexDump(const BYTE* p, UINT n)
{
    std::string s;
    for (UINT i = 0; i < n; ++i)
        s += platform::Format(" %02X", p[i]);
    return s;
}
} // namespace

bool CFlashCtrl::LogOn() const
{
    const CLogFile* pLog = m_pSession->GetMainLog();
    return pLog && pLog->IsEnabled() && pLog->IsOpen();
}

BOOL CFlashCtrl::ReadCode(BYTE* buf, UINT address, UINT length, BOOL nvr)
{
    CIcInfo* pChip = m_pSession->GetChipInfo();
    COzDriver* pIce = m_pSession->GetOzDriver();
    if (!pChip || !pIce || address > 0xFFFF || length > 0x10000 - address)
        return FALSE;
    return pIce->API_ICE_ReadCodeAnyLen(buf, static_cast<WORD>(address), length, pChip->unICROM_TYPE, nvr);
}

BOOL CFlashCtrl::WriteCode(const BYTE* data, UINT address, UINT length, BOOL nvr)
{
    CIcInfo* pChip = m_pSession->GetChipInfo();
    COzDriver* pIce = m_pSession->GetOzDriver();
    if (!pChip || !pIce || address > 0xFFFF || length > 0x10000 - address)
        return FALSE;
    return pIce->API_ICE_WriteCodeAnyLen(data, static_cast<WORD>(address), length, pChip->unFlashSize,
                                         pChip->unICROM_TYPE, nvr, pChip->bDelayMode);
}

void CFlashCtrl::WidenToUnit(UINT& address, UINT& length) const
{
    const CIcInfo* pChip = m_pSession->GetChipInfo();
    if (!pChip || !pChip->bWriteWord || pChip->nWriteWordUnit < 4)
        return;
    const UINT u = pChip->nWriteWordUnit;
    const UINT pre = address % u;
    UINT post = (length + pre) % u;
    if (post != 0)
        post = u - post;
    address -= pre;
    length += pre + post;
}

// ---- chip ID -------------------------------------------------------------------------------------

BOOL CFlashCtrl::ReadID(int& id)
{
    CIcInfo* pChip = m_pSession->GetChipInfo();
    if (!pChip)
        return FALSE;
    m_pSession->m_FlowControl.RunFlowStep("InitialTarget_ReadID");
    std::vector<BYTE> info(std::max<DWORD>(std::min<DWORD>(pChip->INFO_SIZE, 0x10000), 64), 0);
    if (!ReadCode(info.data(), 0, std::min<DWORD>(pChip->INFO_SIZE, 0x10000), TRUE))
        return FALSE;
    m_dwBoardChipId = static_cast<DWORD>(info[0]) << 16 | static_cast<DWORD>(info[1]) << 8 | info[2];
    id = static_cast<int>(m_dwBoardChipId);
    return TRUE;
}

BOOL CFlashCtrl::WriteID(int id)
{
    CIcInfo* pChip = m_pSession->GetChipInfo();
    COzDriver* pIce = m_pSession->GetOzDriver();
    if (!pChip || !pIce)
        return FALSE;
    m_pSession->m_FlowControl.RunFlowStep("InitialTarget_ReadID");
    const BYTE bytes[4] = {static_cast<BYTE>(id >> 16), static_cast<BYTE>(id >> 8), static_cast<BYTE>(id), 0x11};
    return pIce->API_ICE_WriteCodeAnyLen(bytes, 0, 4, pChip->INFO_SIZE, pChip->unICROM_TYPE, TRUE, pChip->bDelayMode);
}

namespace
{
// A later download time may make the chip answer: raises it within the chip's retry window. The step
// must be positive, or the window would never be left.
bool RaiseDownloadTime(CIcInfo& chip, COzDriver& ice)
{
    const DWORD* r = chip.ICROM_DLTIME_RETRY;
    if (r[0] != 1 || static_cast<int>(r[3]) <= 0 || r[1] > chip.ICROM_DLTIME || chip.ICROM_DLTIME + 1 > r[2])
        return false;
    chip.ICROM_DLTIME += r[3];
    ice.API_ICE_SetICEType(chip.unICROM_TYPE, static_cast<int>(chip.ICROM_DLTIME), static_cast<int>(chip.ICROM_BUSY),
                           static_cast<int>(chip.ICROM_IIC2), chip.IceOptFlag0, chip.IceDelayFlag, chip.bWriteWord,
                           static_cast<BYTE>(chip.ICWriteByteDelayTime));
    platform::Sleep(r[4]);
    return true;
}

// The box of an ID that belongs to another chip (owner), or to none.
std::string IdMismatchText(const CFlashSession& session, const BYTE* id, DWORD dwId, const ChipListItem& owner)
{
    const ChipSettingsRecord& settings = session.m_Settings;
    const std::string strId = platform::Format("%02X%02X%02X", id[0], id[1], id[2]);
    const std::string& ev = owner.EvBoard;
    if (ev.empty())
    {
        if (settings.bShowIdWhileCheckId && (dwId == 0xFFFFFF || dwId == 0))
            return session.MessageText("NoChip");
        if (settings.bShowIdWhileCheckId && settings.UseLanguageXml)
            return session.MessageText("IDMismatch_ErrCode") + strId + "\n" + session.MessageText("SignalUnstable");
        if (settings.bShowIdWhileCheckId)
            return std::string(kIdMismatch) + "Error code: " + strId;
        if (settings.UseLanguageXml)
            return session.MessageText("IDMismatch");
        return kIdMismatch;
    }
    if (settings.UseLanguageXml && owner.ExternNames.GetSize() > 0)
    {
        std::string text = session.MessageText("IDMismatch_MultiEVBoard");
        for (int i = 0; i < owner.ExternNames.GetSize(); ++i)
            text += platform::Format(" %s,", owner.ExternNames.GetAt(i).strName.c_str());
        return text + " " + ev + ".";
    }
    if (settings.UseLanguageXml)
        return session.MessageText("IDMismatch_EVBoard") + " " + ev;
    return std::string(kIdMismatch) + "EV Board is " + ev + ".";
}
} // namespace

BOOL CFlashCtrl::CheckID()
{
    CIcInfo* pChip = m_pSession->GetChipInfo();
    COzDriver* pIce = m_pSession->GetOzDriver();
    if (m_pSession->m_nDbgSkipReadId == 1)
        return TRUE;
    if (!pChip || !pIce)
        return FALSE;
    const std::string strSelected = m_pSession->GetChipName();
    std::string strName;
    if (pChip->SkipCheckID != 1 && !MatchBoardId(*pChip, *pIce, strSelected, strName))
        return FALSE;
    return AcceptBoardChip(*pChip, strSelected, strName);
}

BOOL CFlashCtrl::MatchBoardId(CIcInfo& chip, COzDriver& ice, const std::string& strSelected, std::string& strName)
{
    const BOOL bDownload = m_pSession->IsDownloadOnly();
    const ChipSettingsRecord& settings = m_pSession->m_Settings;
    // Rounds with a raised download time are not counted as attempts.
    int nAttempts = 0;
    for (;;)
    {
        int id = 0;
        if (!ReadID(id))
            return FALSE;
        const BYTE b[3] = {static_cast<BYTE>(id >> 16), static_cast<BYTE>(id >> 8), static_cast<BYTE>(id)};
        ChipListItem owner;
        if (chip.CheckChipId(strSelected, b, bDownload, strName, owner))
            return TRUE;
        if (RaiseDownloadTime(chip, ice))
            continue;
        ++nAttempts;
        std::string text;
        if (!chip.GetIdSpecialMessage(m_dwBoardChipId, bDownload, m_dwBoardChipId, text))
            text = IdMismatchText(*m_pSession, b, m_dwBoardChipId, owner);
        m_pSession->Box(text);
        if (settings.READID_RETRY_COUNT <= 1 || nAttempts >= settings.READID_RETRY_COUNT)
            return FALSE;
        platform::Sleep(static_cast<std::uint32_t>(std::max(settings.READID_DELAY_TIME, 0)));
    }
}

BOOL CFlashCtrl::AcceptBoardChip(CIcInfo& chip, const std::string& strSelected, std::string strName)
{
    // The answered ID may belong to a chip the ForceChip list names.
    BYTE bUseNewBoard = 0;
    for (int i = 0; i < chip.ForceChipList.GetSize(); ++i)
    {
        const ForceChipItem* p = chip.ForceChipList.GetPointerAt(i);
        if (p && p->ID == m_dwBoardChipId)
        {
            strName = p->strName;
            bUseNewBoard = p->UseNewVerBoard;
            break;
        }
    }
    if (bUseNewBoard)
    {
        m_pSession->Box(m_pSession->MessageText("PleaseUseNewVersionEVBoard"));
        return FALSE;
    }
    const BOOL bDownload = m_pSession->IsDownloadOnly();
    const bool bMaySwitch = bDownload ? chip.MaybeSwitchIDDownload != 0 : chip.MaybeSwitchIDDebug != 0;
    if (!bMaySwitch || strName.empty() || strName == strSelected)
        return TRUE;
    if (!IsPlainChipName(strName))
    {
        m_pSession->Box(platform::Format("Chip data error: \"%s\" is not a chip name.", strName.c_str()));
        return FALSE;
    }
    const std::string path =
        platform::JoinPath(platform::JoinPath(m_pSession->GetDriverFolder(), "lib/Option"), strName + ".ozd");
    LoadChipDescription(chip, path);
    m_pSession->m_bUseSecondChip = 1;
    return TRUE;
}

// ---- checks --------------------------------------------------------------------------------------

BOOL CFlashCtrl::CheckVbg(BYTE hv, BYTE lv)
{
    const CIcInfo* pSecond = m_pSession->GetSecondChipInfo();
    if (!pSecond || pSecond->VBGCheckEnable == 0)
        return TRUE;
    bool bListed = false;
    for (int i = 0; i < pSecond->VBGCheckItems.GetSize() && !bListed; ++i)
        bListed = static_cast<DWORD>(pSecond->VBGCheckItems.GetAt(i)) == m_dwBoardChipId;
    if (!bListed)
    {
        m_pSession->Box(m_pSession->MessageText("ChipUnSupportVBG"));
        return FALSE;
    }
    std::string text;
    if (hv >= 0x60 && hv <= 0x9F)
        text = platform::Format("%s(0x%02X)", m_pSession->MessageText("HV_VBG_Invalid").c_str(), hv);
    if (lv < 0x20 || lv == 0xFF)
    {
        if (!text.empty())
            text += "\n";
        text += platform::Format("%s(0x%02X)", m_pSession->MessageText("LV_VBG_Invalid").c_str(), lv);
    }
    if (text.empty())
        return TRUE;
    m_pSession->Box(text);
    return FALSE;
}

BOOL CFlashCtrl::CheckMinFirmwareVersion()
{
    COzDriver* pIce = m_pSession->GetOzDriver();
    const CIcInfo* pChip = m_pSession->GetChipInfo();
    if (!pIce || !pChip)
        return FALSE;
    pIce->RefreshFWVersion();
    if (pChip->MinFirmwareVersionEnable != 0 && pIce->FWVersionText() < pChip->MinFirmwareVersion)
    {
        m_pSession->Box(m_pSession->FormatText("CheckMinFirmwareVersionFail",
                                               "The ICE firmware must be version %s or later.",
                                               pChip->MinFirmwareVersion));
        return FALSE;
    }
    return TRUE;
}

BOOL CFlashCtrl::CheckDownloadOnlyWriter()
{
    const CIcInfo* pChip = m_pSession->GetChipInfo();
    if (pChip && pChip->DownloadOnlyWriter != 0 && m_pSession->IsDownloadOnly())
    {
        m_pSession->Box(m_pSession->MessageText("DownloadOnlyWriter"));
        return FALSE;
    }
    return TRUE;
}

// ---- system configuration ------------------------------------------------------------------------

void CFlashCtrl::MergeSystemConfig(BYTE* dst, const BYTE* chipCfg, CIcInfo* pChip)
{
    if (!dst || !chipCfg || !pChip)
        return;
    const DWORD nLen = std::min<DWORD>(pChip->IapOptionIndex, kOptionBytes);
    for (DWORD i = 0; i < nLen; ++i)
    {
        const BYTE x = static_cast<BYTE>((pChip->SYSCFG[i] & pChip->OPT_ICE_A[i]) | pChip->OPT_ICE_O[i]);
        if (i == pChip->W_IRCF)
        {
            if (m_pSession->m_bIrcfO)
            {
                dst[i] = x;
                if (CLogFile* pLog = m_pSession->GetMainLog())
                    pLog->LogPrintf("Overwrtie IRCF 0x%04X\n", x);
                if (((pChip->CHIP_ID >> 8) & 0xFFFF) != 0x5831)
                    pChip->ShowFrequencySuggestion();
            }
            else
            {
                // The upper three bits are the project's, the lower five the chip's own oscillator trim.
                dst[i] = static_cast<BYTE>((x & 0xE0) | (chipCfg[i] & 0x1F));
            }
            pChip->SYSCFG[i] = dst[i];
        }
        else
        {
            dst[i] = x;
        }
    }
    ApplyAtkBit(dst);
    if (!m_pSession->IsDownloadOnly())
        pChip->ClearMovcLock(dst);
}

void CFlashCtrl::ApplyAtkBit(BYTE* cfg)
{
    const CIcInfo* pChip = m_pSession->GetChipInfo();
    if (!pChip || pChip->SystemConfig.ShowATKDisable == 0)
        return;
    OptionNodeItem node;
    if (!FindOptionNode(pChip->SystemConfig, "ATDK", node))
    {
        m_pSession->Box("Failed to Load ATK Disable Info");
        return;
    }
    if (pChip->SystemConfig.IsChangeFlash == 0 || node.Location < 0 || node.Location >= kOptionBytes)
        return;
    const BYTE bit = static_cast<BYTE>(1u << (node.StartBit & 7));
    if (m_pSession->m_bAtkEnable)
        cfg[node.Location] &= static_cast<BYTE>(~bit);
    else
        cfg[node.Location] |= bit;
}

// ---- HEX loading ---------------------------------------------------------------------------------

namespace
{
BOOL ReportHexResult(CFlashSession& session, int result, const CHexReader& reader, const CIcInfo& chip)
{
    switch (result)
    {
    case CHexReader::eHexOk:
        return TRUE;
    case CHexReader::eHexNotHex:
        if (reader.IsMissing())
        {
            std::string text = session.MessageText("DownloadMissHex");
            if (!reader.GetError().empty())
                text += (text.empty() ? "" : "\n") + reader.GetError();
            session.Box(text);
        }
        else
        {
            session.Box(session.FormatText("HexFileInvalid", "The HEX file is not well-formed Intel HEX:\n%s",
                                           reader.GetError()));
        }
        return FALSE;
    case CHexReader::eHexOverLimit:
        session.Box(session.FormatText("CodeSizeOverRange", "Code size over range.\nFlash size: 0x%X\nCode size: 0x%X",
                                       chip.unFlashSize, reader.GetTop()));
        return FALSE;
    case CHexReader::eHexOverCodeEnd:
        session.Box(session.FormatText("CodeRangeError_OverEnd", "Code range error: the code goes beyond 0x%04X.",
                                       chip.unCodeEndAddr));
        return FALSE;
    default:
        return FALSE; // the reader showed its page-lock box
    }
}

std::string HexPath(const std::string& name, bool nameHasExtension)
{
    return nameHasExtension ? name : name + ".hex";
}
} // namespace

BOOL CFlashCtrl::LoadHexForDownload(const std::string& name, UINT bufferSize, bool nameHasExtension)
{
    CIcInfo* pChip = m_pSession->GetChipInfo();
    if (!pChip)
        return FALSE;
    CHexReader& reader = m_pSession->m_HexReader;
    reader.AllocImage(bufferSize);
    const int result = reader.ReadHexFile(HexPath(name, nameHasExtension).c_str(), bufferSize);
    return ReportHexResult(*m_pSession, result, reader, *pChip);
}

BOOL CFlashCtrl::LoadHexForBurn(const std::string& name, bool nameHasExtension)
{
    CIcInfo* pChip = m_pSession->GetChipInfo();
    if (!pChip)
        return FALSE;
    CHexReader& reader = m_pSession->m_HexReader;
    // The image holds at least the whole flash: the reader stores up to the flash size, and the
    // burn-file maker and FlashLoad use that much of it.
    reader.AllocImage(std::max<DWORD>({pChip->AllocateEVMemorySize, pChip->unFlashSize, FLASH_IMAGE_SIZE}));
    const int result = reader.ReadHexFile(HexPath(name, nameHasExtension).c_str(), pChip->unFlashSize);
    if (!ReportHexResult(*m_pSession, result, reader, *pChip))
        return FALSE;
    if (pChip->bWriteWord && pChip->nWriteWordUnit >= 4)
    {
        m_pSession->m_bDownloadRequested = 1;
        if (pChip->VECTOR + 8 <= reader.GetImageSize())
            std::memset(reader.GetImage() + pChip->VECTOR, 0x32, 8);
    }
    return TRUE;
}

BOOL CFlashCtrl::PrepareImage(const std::string& outputBase)
{
    return LoadHexForBurn(outputBase, false) && CheckConnectRanges() &&
           LoadNMI2K(outputBase, m_pSession->m_HexReader.GetImage());
}

// ---- target initialisation -----------------------------------------------------------------------

// Chip-description addresses index the 64 KB images and travel as 16-bit addresses: refuse a layout
// that does not fit rather than write somewhere else.
BOOL CFlashCtrl::ValidateLayout()
{
    const CIcInfo* pChip = m_pSession->GetChipInfo();
    const DebugVectorLayout& v = m_pSession->m_VectorLayout;
    const DWORD nOpt = pChip->IapOptionIndex;
    const char* pszWhat = nullptr;
    if (pChip->unFlashSize < 16 || pChip->unFlashSize > FLASH_IMAGE_SIZE)
        pszWhat = "FLASHSIZE";
    else if (pChip->unCodeEndAddr >= FLASH_IMAGE_SIZE)
        pszWhat = "CODE_END";
    else if (v.uVector + 3 > FLASH_IMAGE_SIZE || pChip->VECTOR_SIZE > FLASH_IMAGE_SIZE - v.uVector)
        pszWhat = "VECTOR";
    else if (v.uIceEnd >= FLASH_IMAGE_SIZE)
        pszWhat = "EADDR_ICE";
    else if (v.uIspVector != 0 && (pChip->ISPVECTOR_SIZE > FLASH_IMAGE_SIZE - v.uIspVector ||
                                   pChip->VECTOR_SIZE > FLASH_IMAGE_SIZE - v.uIspVector))
        pszWhat = "ISPVECTOR";
    else if (pChip->OPT_SADDR > FLASH_IMAGE_SIZE || nOpt > FLASH_IMAGE_SIZE - pChip->OPT_SADDR)
        pszWhat = "OPT_SADDR";
    if (pszWhat == nullptr)
        return TRUE;
    m_pSession->Box(platform::Format("Chip data error: [%s] does not fit the 64 KB code space.", pszWhat));
    return FALSE;
}

// Reads the configuration bytes until three reads in a row agree. cfg receives them; last16 the 16 bytes
// of the last good read (with the VBG bytes at 12 and 13). FALSE when they never became stable.
BOOL CFlashCtrl::StableConfigRead(BYTE* cfg, BYTE* last16)
{
    CIcInfo* pChip = m_pSession->GetChipInfo();
    CLogFile* pLog = m_pSession->GetMainLog();
    const DWORD nLen = pChip->IapOptionIndex;
    BYTE r[16];
    int nEqual = 0;
    bool bHaveFirst = false;
    bool bStable = false;
    for (int nTry = 1; nTry <= 10; ++nTry)
    {
        if (pLog)
            pLog->LogPrintf("Read System config try : %d \n", nTry);
        std::memset(r, 0, sizeof r);
        if (!ReadCode(r, pChip->unFlashSize - 16, 16))
        {
            bStable = false;
        }
        else
        {
            BYTE now[2] = {0, 0};
            if (nLen == 2)
            {
                now[0] = r[14];
                now[1] = r[15];
            }
            else if (nLen == 1)
            {
                now[0] = r[15];
            }
            if (!bHaveFirst)
            {
                m_pSession->m_ExpectedCfg[0] = now[0];
                m_pSession->m_ExpectedCfg[1] = now[1];
                bHaveFirst = true;
                nEqual = 1;
            }
            else if ((nLen == 2 && now[0] == m_pSession->m_ExpectedCfg[0] && now[1] == m_pSession->m_ExpectedCfg[1]) ||
                     (nLen == 1 && now[0] == m_pSession->m_ExpectedCfg[0]))
            {
                ++nEqual;
            }
            else
            {
                m_pSession->m_ExpectedCfg[0] = now[0];
                m_pSession->m_ExpectedCfg[1] = now[1];
                nEqual = 0;
            }
            cfg[0] = now[0];
            cfg[1] = now[1];
            std::memcpy(last16, r, 16);
            if (nEqual >= 3)
            {
                bStable = true;
                break;
            }
        }
        platform::Sleep(200);
    }
    return bStable ? TRUE : FALSE;
}

BOOL CFlashCtrl::LoadNMI2K(const std::string& strOutFilePath, const BYTE* hexImage)
{
    (void)strOutFilePath;
    CIcInfo* pChip = m_pSession->GetChipInfo();
    COzDriver* pIce = m_pSession->GetOzDriver();
    BYTE* nmi = m_pSession->GetNmiImage();
    BYTE* rom = m_pSession->GetRomImage();
    CLogFile* pLog = m_pSession->GetMainLog();
    CProgressReporter& progress = m_pSession->m_Progress;
    CFlowControl& flow = m_pSession->m_FlowControl;
    if (!pChip || !pIce || !nmi || !rom || !hexImage)
        return FALSE;
    auto log = [pLog](const std::string& s) {
        if (pLog)
            pLog->LogString(s.c_str());
    };

    m_pSession->m_bExpectedCfgKnown = 0;
    log("BOOL CFlashCtrl::LoadNMI2K(CString strOutFilePath)\n");
    progress.SetText("Initialize target board...");
    if (pChip->unICROM_TYPE == 6)
        m_pSession->m_bIceMess = 0;
    if (CChipNotes* pNotes = m_pSession->GetChipNotes())
        pNotes->ShowApNote(pChip->CHIP_ID);

    if (!CheckID())
        return FALSE;
    progress.SetPercent(1);
    progress.SetPercent(2);

    // The debug-vector image named by the chip's FILE_ID, directly in the driver folder.
    const std::string strFileId = pChip->FILE_ID;
    if (!IsPlainChipName(strFileId))
    {
        m_pSession->Box("Fail to open file(NMI)");
        progress.Done();
        return FALSE;
    }
    const std::string strVectorPath = platform::JoinPath(m_pSession->GetDriverFolder(), strFileId + ".bin");
    log(platform::Format("[FILE_ID]\n%s\n", strVectorPath.c_str()));
    std::string vectorFile;
    if (!platform::FileExists(strVectorPath))
    {
        m_pSession->Box("Fail to open file(NMI)");
        m_pSession->Box(strVectorPath);
        progress.Done();
        return FALSE;
    }
    if (!platform::ReadFileBytes(strVectorPath, vectorFile))
    {
        m_pSession->Box("Fail to read file");
        progress.Done();
        return FALSE;
    }
    progress.SetPercent(3);

    DebugVectorLayout& v = m_pSession->m_VectorLayout;
    v.uVector = pChip->VECTOR;
    v.uIspVector = pChip->ISPVECTOR;
    v.uIceStart = pChip->SADDR_ICE;
    v.uIceEnd = pChip->EADDR_ICE;
    if (!ValidateLayout())
    {
        progress.Done();
        return FALSE;
    }
    BYTE* nmiMarks = nmi + FLASH_IMAGE_SIZE;
    BYTE* romMarks = rom + FLASH_IMAGE_SIZE;
    auto mark = [](BYTE* marks, DWORD from, DWORD count) { std::memset(marks + from, 1, count); };
    if (vectorFile.size() <= 0x8000 && v.uIceEnd > v.uIceStart)
    {
        const DWORD nIce = v.uIceEnd - v.uIceStart + 1;
        const bool bQdx = strFileId.find("QDX2") != std::string::npos || strFileId.find("QDX1") != std::string::npos;
        if (bQdx)
        {
            std::memcpy(rom, vectorFile.data(), vectorFile.size());
            std::memcpy(nmi + v.uIceStart, rom + v.uIceStart, nIce);
            mark(nmiMarks, v.uIceStart, nIce);
            nmi[v.uVector] = 0x02; // LJMP to the ICE section
            nmi[v.uVector + 1] = static_cast<BYTE>(v.uIceStart >> 8);
            nmi[v.uVector + 2] = static_cast<BYTE>(v.uIceStart & 0xFF);
            mark(nmiMarks, v.uVector, 3);
            mark(romMarks, v.uVector, 3);
            mark(romMarks, v.uIceStart, nIce);
            std::memcpy(rom, hexImage, v.uVector);
            if (v.uIceStart > v.uVector + 3)
                std::memcpy(rom + v.uVector + 3, hexImage + v.uVector + 3, v.uIceStart - v.uVector - 3);
        }
        else
        {
            std::memcpy(nmi, vectorFile.data(), vectorFile.size());
            mark(nmiMarks, v.uVector, 3);
            mark(romMarks, v.uVector, 3);
            mark(nmiMarks, v.uIceStart, nIce);
            mark(romMarks, v.uIceStart, nIce);
            std::memcpy(rom, hexImage, v.uVector);
            std::memcpy(nmi, hexImage, v.uVector);
            if (v.uIceStart > v.uVector + 3)
            {
                std::memcpy(rom + v.uVector + 3, hexImage + v.uVector + 3, v.uIceStart - v.uVector - 3);
                std::memcpy(nmi + v.uVector + 3, hexImage + v.uVector + 3, v.uIceStart - v.uVector - 3);
            }
        }
        if (v.uIspVector != 0)
        {
            mark(nmiMarks, v.uIspVector, pChip->ISPVECTOR_SIZE);
            mark(romMarks, v.uIspVector, pChip->ISPVECTOR_SIZE);
            std::memmove(nmi + v.uIspVector, nmi + v.uVector, pChip->VECTOR_SIZE);
        }
    }

    progress.SetPercent(5);
    if (CChipNotes* pNotes = m_pSession->GetChipNotes())
    {
        pNotes->ShowIceModeNote(pChip->CHIP_ID);
        pNotes->PrintApNote(pChip->CHIP_ID);
    }
    const DWORD nOpt = pChip->IapOptionIndex;
    std::memcpy(nmi + pChip->OPT_SADDR, pChip->OPT_ICE, std::min<DWORD>(nOpt, kOptionBytes));

    const BOOL bDebugging = !m_pSession->IsDownloadOnly();
    BYTE cfg[72] = {};
    if (nOpt <= kOptionBytes)
    {
        if (pChip->INFO_SIZE > 64)
            progress.Printf("ID out of buffer. Read failed!\n");
        else if (!CheckMinFirmwareVersion())
            return FALSE;

        _gEVMode = eIceMode;
        flow.RunFlowStep("InitialTarget_ReadSystemConfig");
        pIce->EnableWriteSystemConfig2Byte(1);
        BYTE r[16] = {};
        if (!StableConfigRead(cfg, r))
        {
            pIce->EnableWriteSystemConfig2Byte(0);
            progress.Printf("CFG word read failed!\n");
            m_pSession->Box(m_pSession->MessageText("SystemConfigVerifyFailed"));
            return FALSE;
        }
        m_pSession->m_bExpectedCfgKnown = 1;
        // The VBG bytes are judged only from a read that succeeded.
        if (!CheckVbg(r[12], r[13]))
        {
            pIce->EnableWriteSystemConfig2Byte(0);
            return FALSE;
        }
        log("Read System Config from Chip:\n");
        if (pLog)
            pLog->LogHexDump(m_pSession->m_ExpectedCfg, static_cast<int>(std::min<DWORD>(nOpt, 2)));

        const BYTE byLast = m_pSession->m_ExpectedCfg[nOpt >= 2 ? 1 : 0];
        if ((byLast & 0x80) && pChip->unICROM_TYPE != 6 && pChip->unICROM_TYPE != 2)
        {
            m_pSession->m_bChipUnlocked = 1;
            flow.RunFlowStep("InitialTarget_Before_UnlockProtected");
            pIce->API_ICE_UnlockProtect(pChip->unICROM_TYPE, 0, 0);
            _gEVMode = eIceMode;
            flow.RunFlowStep("InitialTarget_After_UnlockProtected");
            if (m_pSession->m_bUnlockProtectPlusErase)
            {
                const std::vector<BYTE> zeros(pChip->unCodeEndAddr + 1, 0);
                WriteCode(zeros.data(), 0, static_cast<UINT>(zeros.size()));
            }
        }
        pIce->EnableWriteSystemConfig2Byte(0);
        flow.RunFlowStep("InitialTarget_After_ReadSystemConfig");
        progress.SetPercent(10);

        if (!bDebugging)
        {
            progress.SetPercent(100);
            progress.Done();
            progress.SetText("Loading...");
            return TRUE;
        }
        const OnChipCrc16Record& crc = pChip->OnChipCRC16;
        if (m_pSession->m_bCrc16Allowed && m_pSession->m_bCrc16Option && crc.EnableDebug == 1 &&
            crc.unCRC16LoAddr > crc.unCRC16StartAddr && crc.unCRC16LoAddr <= FLASH_IMAGE_SIZE)
        {
            const std::vector<BYTE> zeros(crc.unCRC16LoAddr - crc.unCRC16StartAddr, 0);
            WriteCode(zeros.data(), crc.unCRC16StartAddr, static_cast<UINT>(zeros.size()));
        }
        MergeSystemConfig(nmi + pChip->OPT_SADDR, cfg, pChip);
        MergeSystemConfig(rom + pChip->OPT_SADDR, cfg, pChip);
    }
    else
    {
        // The ID read left the information area selected; the configuration phase would have gone
        // back to ICE mode, so the writes below enter writer mode for the code area again.
        _gEVMode = eIceMode;
    }

    // Write phase: debugging, or any mode for an option area longer than 8 bytes.
    log("After UnProtected\n");
    log("Show Buffer about System Config\n");
    log("_pNMIBuf->OPCODE System Config:" + HexDump(nmi + pChip->OPT_SADDR, nOpt) + "\n");
    log("_pROMBuf->OPCODE System Config:" + HexDump(rom + pChip->OPT_SADDR, nOpt) + "\n");
    progress.SetPercent(15);
    if (LogOn())
    {
        ReadSystemConfig(false);
        ReadRom();
    }

    UINT a = v.uVector;
    UINT n = 3;
    WidenToUnit(a, n);
    if (!WriteCode(nmi + a, a, n))
    {
        progress.Printf("Write ROM failed!\n");
        return FALSE;
    }
    progress.SetPercent(20);
    log(platform::Format("After Write Address 0x%04X\n", v.uVector));
    if (LogOn())
        ReadRom();

    if (v.uIceEnd >= v.uIceStart && !WriteCode(nmi + v.uIceStart, v.uIceStart, v.uIceEnd - v.uIceStart + 1))
    {
        progress.Printf("Write ROM failed!\n");
        return FALSE;
    }
    progress.SetPercent(90);
    log(platform::Format("After Write Address 0x%04X\n", v.uIceStart));
    if (LogOn())
        ReadRom();

    if (bDebugging)
    {
        const SystemConfigRecord& sc = pChip->SystemConfig;
        pIce->EnableWriteSystemConfig2Byte(sc.FinalWriteOneByte != 1 || (sc.ShowFRCFForTest == 1 && m_pSession->m_bIrcfO));
    }
    a = pChip->OPT_SADDR;
    n = nOpt;
    WidenToUnit(a, n);
    if (n > 0 && !WriteCode(nmi + a, a, n))
    {
        pIce->EnableWriteSystemConfig2Byte(0);
        progress.Printf("Write ROM failed!\n");
        return FALSE;
    }
    pIce->EnableWriteSystemConfig2Byte(0);
    log("After Write System Config\n");

    BYTE* page = m_pSession->GetPageImage();
    if (page == nullptr || !ReadCode(page, 0, pChip->OPT_SADDR))
        return FALSE;
    std::memcpy(page + pChip->OPT_SADDR, nmi + pChip->OPT_SADDR, nOpt);
    log(platform::Format("Read Flash Data:%s\n", HexDump(page + pChip->OPT_SADDR, nOpt).c_str()));
    log(platform::Format("_pROMBuf Data:%s\n", HexDump(rom + pChip->OPT_SADDR, nOpt).c_str()));
    progress.SetPercent(100);
    progress.Done();
    progress.SetText("Loading...");
    return TRUE;
}
