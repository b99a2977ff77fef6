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
#include "common/ScopeExit.h"
#include "flash/FlashSession.h"
#include "ice/COzDriver.h"
#include "platform/Clock.h"
#include "platform/Format.h"
#include "platform/Path.h"
#include "platform/TextFile.h"

namespace {
const char kIdMismatch[] = "ID mismatch. Please recheck EV board or MivoC selected device.\n";
const char kIdOtherChip[] = "The chip on the board is the %s, but the project is for the %s. Select the %s as the "
                            "project's device, or use a board with the %s.";

std::string HexDump(const BYTE* p, UINT n)
{
    std::string s;
    for (UINT i = 0; i < n; ++i)
        s += platform::Format(" %02X", p[i]);
    return s;
}
}  // namespace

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
    return pIce->API_ICE_ReadCodeAnyLen(buf, static_cast<WORD>(address), length, pChip->RomType().dwCode, nvr);
}

BOOL CFlashCtrl::WriteCode(const BYTE* data, UINT address, UINT length, BOOL nvr)
{
    CIcInfo* pChip = m_pSession->GetChipInfo();
    COzDriver* pIce = m_pSession->GetOzDriver();
    if (!pChip || !pIce || address > 0xFFFF || length > 0x10000 - address)
        return FALSE;
    return pIce->API_ICE_WriteCodeAnyLen(data, static_cast<WORD>(address), length, pChip->unFlashSize,
                                         pChip->RomType().dwCode, nvr, pChip->bDelayMode);
}

void WidenSpan(UINT& address, UINT& length, UINT unit)
{
    const UINT pre = address % unit;
    UINT post = (length + pre) % unit;
    if (post != 0)
        post = unit - post;
    address -= pre;
    length += pre + post;
}

void CFlashCtrl::WidenToUnit(UINT& address, UINT& length) const
{
    const CIcInfo* pChip = m_pSession->GetChipInfo();
    if (!pChip || !pChip->bWriteWord || pChip->nWriteWordUnit < 4)
        return;
    WidenSpan(address, length, pChip->nWriteWordUnit);
}

// ---- chip ID -------------------------------------------------------------------------------------

BOOL CFlashCtrl::ReadID(int& id)
{
    CIcInfo* pChip = m_pSession->GetChipInfo();
    if (!pChip)
        return FALSE;
    if (!m_pSession->m_FlowControl.RunFlowStep("InitialTarget_ReadID"))
        return FALSE;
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
    if (!m_pSession->m_FlowControl.RunFlowStep("InitialTarget_ReadID"))
        return FALSE;
    const BYTE bytes[4] = {static_cast<BYTE>(id >> 16), static_cast<BYTE>(id >> 8), static_cast<BYTE>(id), 0x11};
    return pIce->API_ICE_WriteCodeAnyLen(bytes, 0, 4, pChip->INFO_SIZE, pChip->RomType().dwCode, TRUE,
                                         pChip->bDelayMode);
}

namespace {
// A later download time may make the chip answer: raises it within the chip's retry window. The step
// must be positive, or the window would never be left. A board that refuses the raised time ends the
// retries: a round on the old time would only read the same ID again.
bool RaiseDownloadTime(CIcInfo& chip, COzDriver& ice)
{
    const DWORD* r = chip.ICROM_DLTIME_RETRY;
    if (r[0] != 1 || static_cast<int>(r[3]) <= 0 || r[1] > chip.ICROM_DLTIME || chip.ICROM_DLTIME + 1 > r[2])
        return false;
    chip.ICROM_DLTIME += r[3];
    if (!ice.API_ICE_SetICEType(chip.RomType().dwCode, static_cast<int>(chip.ICROM_DLTIME),
                                static_cast<int>(chip.ICROM_BUSY), static_cast<int>(chip.ICROM_IIC2), chip.IceOptFlag0,
                                chip.IceDelayFlag, chip.bWriteWord, static_cast<BYTE>(chip.ICWriteByteDelayTime)))
        return false;
    platform::Sleep(r[4]);
    return true;
}

// The chips the ID belongs to by their own IDs, the one the rules named first (`owner`, when it is not
// the project's chip).
std::vector<ChipListItem> IdOwners(CIcInfo& chip, const std::string& strSelected, const BYTE* id, BOOL bDownload,
                                   const ChipListItem& owner)
{
    std::vector<ChipListItem> owners;
    if (!owner.strName.empty() && owner.strName != strSelected)
        owners.push_back(owner);
    std::vector<ChipListItem> found;
    chip.FindIdOwners(strSelected, id, bDownload, found);
    for (ChipListItem& item : found) {
        if (item.strName != owner.strName)
            owners.push_back(std::move(item));
    }
    return owners;
}

// The box of an ID that is not the project's chip's. The EV-board name is that of the first chip the ID
// belongs to that has an EV board, the further boards those of the other such chips; without one the
// box gives the ID (or that no chip answered) when the settings show IDs. A chip the ID belongs to is
// named after it, with the project's chip.
std::string IdMismatchText(const CFlashSession& session, CIcInfo& chip, const std::string& strSelected, const BYTE* id,
                           DWORD dwId, BOOL bDownload, const ChipListItem& owner)
{
    const ChipSettingsRecord& settings = session.m_Settings;
    const bool bLanguage = settings.UseLanguageXml != 0;
    const std::vector<ChipListItem> owners = IdOwners(chip, strSelected, id, bDownload, owner);
    std::vector<std::string> boards;
    for (const ChipListItem& item : owners) {
        if (item.Enable != 0 && !item.EvBoard.empty())
            boards.push_back(item.EvBoard);
    }
    std::string text;
    if (!boards.empty()) {
        if (!bLanguage) {
            text = std::string(kIdMismatch) + "EV Board is " + boards[0] + ".";
        } else if (boards.size() > 1) {
            text = session.MessageText("IDMismatch_MultiEVBoard");
            for (std::size_t i = 1; i < boards.size(); ++i)
                text += " " + boards[i] + ",";
            text += " " + boards[0] + ".";
        } else {
            text = session.MessageText("IDMismatch_EVBoard") + " " + boards[0];
        }
    } else if (settings.bShowIdWhileCheckId && (dwId == 0xFFFFFF || dwId == 0)) {
        text = session.MessageText("NoChip");
    } else if (settings.bShowIdWhileCheckId) {
        const std::string strId = platform::Format("%02X%02X%02X", id[0], id[1], id[2]);
        text = bLanguage
            ? session.MessageText("IDMismatch_ErrCode") + strId + "\n" + session.MessageText("SignalUnstable")
            : std::string(kIdMismatch) + "Error code: " + strId;
    } else {
        text = bLanguage ? session.MessageText("IDMismatch") : kIdMismatch;
    }
    if (owners.empty())
        return text;
    const std::string& strBoardChip = owners[0].strName;
    const std::string strNamed = bLanguage
        ? session.FormatText("IDMismatch_OtherChip", kIdOtherChip, strBoardChip, strSelected, strBoardChip, strSelected)
        : platform::Format(kIdOtherChip, strBoardChip.c_str(), strSelected.c_str(), strBoardChip.c_str(),
                           strSelected.c_str());
    return text + (text.empty() || text.back() == '\n' ? "" : "\n") + strNamed;
}
}  // namespace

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
    for (;;) {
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
        // The retries are for an unsteady link; the user hears of the ID once, when they are over.
        if (settings.READID_RETRY_COUNT <= 1 || nAttempts >= settings.READID_RETRY_COUNT) {
            std::string text;
            if (!chip.GetIdSpecialMessage(m_dwBoardChipId, bDownload, m_dwBoardChipId, text))
                text = IdMismatchText(*m_pSession, chip, strSelected, b, m_dwBoardChipId, bDownload, owner);
            m_pSession->Box(text);
            return FALSE;
        }
        platform::Sleep(static_cast<std::uint32_t>(std::max(settings.READID_DELAY_TIME, 0)));
    }
}

BOOL CFlashCtrl::AcceptBoardChip(CIcInfo& chip, const std::string& strSelected, std::string strName)
{
    // The answered ID may belong to a chip the ForceChip list names.
    BYTE bUseNewBoard = 0;
    for (int i = 0; i < chip.ForceChipList.GetSize(); ++i) {
        const ForceChipItem* p = chip.ForceChipList.GetPointerAt(i);
        if (p && p->ID == m_dwBoardChipId) {
            strName = p->strName;
            bUseNewBoard = p->UseNewVerBoard;
            break;
        }
    }
    if (bUseNewBoard) {
        m_pSession->Box(m_pSession->MessageText("PleaseUseNewVersionEVBoard"));
        return FALSE;
    }
    const BOOL bDownload = m_pSession->IsDownloadOnly();
    const bool bMaySwitch = bDownload ? chip.MaybeSwitchIDDownload != 0 : chip.MaybeSwitchIDDebug != 0;
    if (!bMaySwitch || strName.empty() || strName == strSelected)
        return TRUE;
    if (!IsPlainChipName(strName)) {
        m_pSession->Box(platform::Format("Chip data error: \"%s\" is not a chip name.", strName.c_str()));
        return FALSE;
    }
    const std::string path =
        platform::JoinPath(platform::JoinPath(m_pSession->GetDriverFolder(), "lib/Option"), strName + ".ozd");
    LoadChipDescription(chip, path);
    m_pSession->m_bUseSecondChip = 1;
    return TRUE;
}

BOOL CFlashCtrl::RestoreProjectChip()
{
    CIcInfo* pChip = m_pSession ? m_pSession->GetChipInfo() : nullptr;
    if (!pChip || !m_pSession->m_bUseSecondChip)
        return TRUE;
    // The switch loaded only the other chip's description: the project's option bytes stayed, and the
    // rules over them are applied again to the project chip's nodes and masks.
    BYTE sysCfg[kOptionBytes];
    std::memcpy(sysCfg, pChip->SYSCFG, sizeof sysCfg);
    const std::string path = ChipDescriptionPath(m_pSession->GetDriverFolder(), m_pSession->GetChipName());
    if (LoadChipDescription(*pChip, path) != 1) {
        m_pSession->Box("File error,please check the following files:\n" + path + "\n");
        return FALSE;
    }
    std::memcpy(pChip->SYSCFG, sysCfg, sizeof sysCfg);
    pChip->ApplyOptionNodeRules();
    m_pSession->m_bUseSecondChip = 0;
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
    if (!bListed) {
        m_pSession->Box(m_pSession->MessageText("ChipUnSupportVBG"));
        return FALSE;
    }
    std::string text;
    if (hv >= 0x60 && hv <= 0x9F)
        text = platform::Format("%s(0x%02X)", m_pSession->MessageText("HV_VBG_Invalid").c_str(), hv);
    if (lv < 0x20 || lv == 0xFF) {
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
    if (!pIce->RefreshFWVersion()) {
        m_pSession->Box(m_pSession->FormatText("FirmwareVersionUnread",
                                               "The firmware version of the ICE board could not be read. Please "
                                               "check the ICE board and its connection."));
        return FALSE;
    }
    if (pChip->MinFirmwareVersionEnable != 0 && pIce->IsFWVersionBelow(pChip->MinFirmwareVersion)) {
        m_pSession->Box(m_pSession->FormatText(
            "CheckMinFirmwareVersionFail", "The ICE firmware must be version %s or later.", pChip->MinFirmwareVersion));
        return FALSE;
    }
    return TRUE;
}

BOOL CFlashCtrl::CheckDownloadOnlyWriter()
{
    const CIcInfo* pChip = m_pSession->GetChipInfo();
    if (pChip && pChip->DownloadOnlyWriter != 0 && m_pSession->IsDownloadOnly()) {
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
    for (DWORD i = 0; i < nLen; ++i) {
        const BYTE x = static_cast<BYTE>((pChip->SYSCFG[i] & pChip->OPT_ICE_A[i]) | pChip->OPT_ICE_O[i]);
        if (i == pChip->W_IRCF) {
            if (m_pSession->m_bIrcfO) {
                dst[i] = x;
                if (CLogFile* pLog = m_pSession->GetMainLog())
                    pLog->LogPrintf("Overwrtie IRCF 0x%04X\n", x);
                if (((pChip->CHIP_ID >> 8) & 0xFFFF) != 0x5831)
                    pChip->ShowFrequencySuggestion();
            } else {
                // The upper three bits are the project's, the lower five the chip's own oscillator trim.
                dst[i] = static_cast<BYTE>((x & 0xE0) | (chipCfg[i] & 0x1F));
            }
            pChip->SYSCFG[i] = dst[i];
        } else {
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
    if (!FindOptionNode(pChip->SystemConfig, "ATDK", node)) {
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

namespace {
BOOL ReportHexResult(CFlashSession& session, int result, const CHexReader& reader, const CIcInfo& chip)
{
    switch (result) {
    case CHexReader::eHexOk: return TRUE;
    case CHexReader::eHexNotHex:
        if (reader.IsMissing()) {
            std::string text = session.MessageText("DownloadMissHex");
            if (!reader.GetError().empty())
                text += (text.empty() ? "" : "\n") + reader.GetError();
            session.Box(text);
        } else {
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
    default: return FALSE;  // the reader showed its page-lock box
    }
}

std::string HexPath(const std::string& name, bool nameHasExtension) { return nameHasExtension ? name : name + ".hex"; }
}  // namespace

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
    if (pChip->bWriteWord && pChip->nWriteWordUnit >= 4) {
        m_pSession->m_bDownloadRequested = 1;
        if (pChip->VECTOR + 8 <= reader.GetImageSize())
            std::memset(reader.GetImage() + pChip->VECTOR, 0x32, 8);
    }
    return TRUE;
}

BOOL CFlashCtrl::PrepareImage(const std::string& outputBase)
{
    return LoadHexForBurn(outputBase, false) && CheckConnectRanges() && CheckPageLockBlocks() &&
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
    else if (v.uIspVector != 0 &&
             (pChip->ISPVECTOR_SIZE > FLASH_IMAGE_SIZE - v.uIspVector ||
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
// The read holds the configuration word at the top of flash: one byte of it for a chip with one option
// byte, both for a chip with two or more, none without option bytes.
BOOL CFlashCtrl::StableConfigRead(BYTE* cfg, BYTE* last16)
{
    CIcInfo* pChip = m_pSession->GetChipInfo();
    CLogFile* pLog = m_pSession->GetMainLog();
    const DWORD nCompared = std::min<DWORD>(pChip->IapOptionIndex, 2);
    BYTE* expected = m_pSession->m_ExpectedCfg;
    BYTE r[16];
    int nEqual = 0;
    bool bHaveFirst = false;
    for (int nTry = 1; nTry <= 10; ++nTry) {
        if (pLog)
            pLog->LogPrintf("Read System config try : %d \n", nTry);
        std::memset(r, 0, sizeof r);
        if (ReadCode(r, pChip->unFlashSize - 16, 16)) {
            BYTE now[2] = {0, 0};
            std::memcpy(now, r + 16 - nCompared, nCompared);
            if (bHaveFirst && std::memcmp(now, expected, nCompared) == 0) {
                ++nEqual;
            } else {
                expected[0] = now[0];
                expected[1] = now[1];
                nEqual = bHaveFirst ? 0 : 1;
                bHaveFirst = true;
            }
            cfg[0] = now[0];
            cfg[1] = now[1];
            std::memcpy(last16, r, 16);
            if (nEqual >= 3)
                return TRUE;
        }
        if (m_pSession->BoardLost())
            break;
        platform::Sleep(200);
    }
    return FALSE;
}

namespace {
// The three images a connect builds: the debug-vector image, the program image (each 64 KB of bytes,
// then their marks) and the HEX reader's image they take the program from.
struct DebugImages {
    BYTE* nmi;
    BYTE* rom;
    const BYTE* hex;
    BYTE* NmiMarks() const { return nmi + FLASH_IMAGE_SIZE; }
    BYTE* RomMarks() const { return rom + FLASH_IMAGE_SIZE; }
};

void Mark(BYTE* marks, DWORD from, DWORD count) { std::memset(marks + from, 1, count); }

// The program below the ICE section, but for the debug vector's jump.
void CopyProgramBelowIce(BYTE* image, const BYTE* hex, const DebugVectorLayout& v)
{
    if (v.uIceStart > v.uVector + 3)
        std::memcpy(image + v.uVector + 3, hex + v.uVector + 3, v.uIceStart - v.uVector - 3);
}

// A QDX vector file is a whole program image: the ICE section comes from it, and the debug vector
// jumps there.
void PlaceQdxVector(const DebugImages& im, const DebugVectorLayout& v, const std::string& file)
{
    const DWORD nIce = v.uIceEnd - v.uIceStart + 1;
    std::memcpy(im.rom, file.data(), file.size());
    std::memcpy(im.nmi + v.uIceStart, im.rom + v.uIceStart, nIce);
    Mark(im.NmiMarks(), v.uIceStart, nIce);
    im.nmi[v.uVector] = 0x02;  // LJMP to the ICE section
    im.nmi[v.uVector + 1] = static_cast<BYTE>(v.uIceStart >> 8);
    im.nmi[v.uVector + 2] = static_cast<BYTE>(v.uIceStart & 0xFF);
    Mark(im.NmiMarks(), v.uVector, 3);
    Mark(im.RomMarks(), v.uVector, 3);
    Mark(im.RomMarks(), v.uIceStart, nIce);
    std::memcpy(im.rom, im.hex, v.uVector);
    CopyProgramBelowIce(im.rom, im.hex, v);
}

void PlacePlainVector(const DebugImages& im, const DebugVectorLayout& v, const std::string& file)
{
    const DWORD nIce = v.uIceEnd - v.uIceStart + 1;
    std::memcpy(im.nmi, file.data(), file.size());
    Mark(im.NmiMarks(), v.uVector, 3);
    Mark(im.RomMarks(), v.uVector, 3);
    Mark(im.NmiMarks(), v.uIceStart, nIce);
    Mark(im.RomMarks(), v.uIceStart, nIce);
    std::memcpy(im.rom, im.hex, v.uVector);
    std::memcpy(im.nmi, im.hex, v.uVector);
    CopyProgramBelowIce(im.rom, im.hex, v);
    CopyProgramBelowIce(im.nmi, im.hex, v);
}

void BuildDebugImages(const DebugImages& im, const DebugVectorLayout& v, const CIcInfo& chip, const std::string& file)
{
    if (file.size() > 0x8000 || v.uIceEnd <= v.uIceStart)
        return;
    const std::string strFileId = chip.FILE_ID;
    if (strFileId.find("QDX2") != std::string::npos || strFileId.find("QDX1") != std::string::npos)
        PlaceQdxVector(im, v, file);
    else
        PlacePlainVector(im, v, file);
    if (v.uIspVector != 0) {
        Mark(im.NmiMarks(), v.uIspVector, chip.ISPVECTOR_SIZE);
        Mark(im.RomMarks(), v.uIspVector, chip.ISPVECTOR_SIZE);
        std::memmove(im.nmi + v.uIspVector, im.nmi + v.uVector, chip.VECTOR_SIZE);
    }
}
}  // namespace

// The debug-vector image named by the chip's FILE_ID, directly in the driver folder.
BOOL CFlashCtrl::ReadDebugVectorFile(const CIcInfo& chip, std::string& bytes)
{
    const std::string strFileId = chip.FILE_ID;
    if (!IsPlainChipName(strFileId)) {
        m_pSession->Box("Fail to open file(NMI)");
        return FALSE;
    }
    const std::string strVectorPath = platform::JoinPath(m_pSession->GetDriverFolder(), strFileId + ".bin");
    m_pSession->LogText(platform::Format("[FILE_ID]\n%s\n", strVectorPath.c_str()));
    if (!platform::FileExists(strVectorPath)) {
        m_pSession->Box("Fail to open file(NMI)");
        m_pSession->Box(strVectorPath);
        return FALSE;
    }
    if (!platform::ReadFileBytes(strVectorPath, bytes)) {
        m_pSession->Box("Fail to read file");
        return FALSE;
    }
    return TRUE;
}

// The debug-vector image holds the code space from 0 to the end of the ICE monitor, and fits the chip's
// flash and the images it is copied into. A file that stops short, or one the images cannot take,
// would leave zeros in the debug vector and the monitor.
BOOL CFlashCtrl::CheckDebugVectorSize(const CIcInfo& chip, std::size_t nSize)
{
    const DebugVectorLayout& v = m_pSession->m_VectorLayout;
    if (v.uIceEnd <= v.uIceStart)
        return TRUE;
    const unsigned long long nMin = v.uIceEnd + 1ull;
    const unsigned long long nMax = std::max<unsigned long long>(nMin, std::min<DWORD>(chip.unFlashSize, 0x8000));
    if (nSize >= nMin && nSize <= nMax)
        return TRUE;
    const std::string strPath = platform::JoinPath(m_pSession->GetDriverFolder(), std::string(chip.FILE_ID) + ".bin");
    m_pSession->Box(platform::Format(
        "The debug-vector file %s has %zu bytes; %llu to %llu bytes (0x%llX to 0x%llX) were expected: the code "
        "space from 0 to the end of the ICE monitor at 0x%04X, within the chip's flash.",
        strPath.c_str(), nSize, nMin, nMax, nMin, nMax, static_cast<unsigned>(v.uIceEnd)));
    return FALSE;
}

BOOL CFlashCtrl::SetVectorLayout(const CIcInfo& chip)
{
    DebugVectorLayout& v = m_pSession->m_VectorLayout;
    v.uVector = chip.VECTOR;
    v.uIspVector = chip.ISPVECTOR;
    v.uIceStart = chip.SADDR_ICE;
    v.uIceEnd = chip.EADDR_ICE;
    return ValidateLayout();
}

BOOL CFlashCtrl::LoadNMI2K(const std::string& strOutFilePath, const BYTE* hexImage)
{
    (void)strOutFilePath;
    CIcInfo* pChip = m_pSession->GetChipInfo();
    COzDriver* pIce = m_pSession->GetOzDriver();
    BYTE* nmi = m_pSession->GetNmiImage();
    BYTE* rom = m_pSession->GetRomImage();
    CProgressReporter& progress = m_pSession->m_Progress;
    if (!pChip || !pIce || !nmi || !rom || !hexImage)
        return FALSE;

    m_pSession->m_bExpectedCfgKnown = 0;
    m_pSession->LogText("BOOL CFlashCtrl::LoadNMI2K(CString strOutFilePath)\n");
    progress.SetText("Initialize target board...");
    if (pChip->RomType().bClearsIceMess)
        m_pSession->m_bIceMess = 0;
    if (CChipNotes* pNotes = m_pSession->GetChipNotes())
        pNotes->ShowApNote(pChip->CHIP_ID);

    if (!CheckID())
        return FALSE;
    progress.SetPercent(1);
    progress.SetPercent(2);
    std::string vectorFile;
    if (!ReadDebugVectorFile(*pChip, vectorFile)) {
        progress.Done();
        return FALSE;
    }
    progress.SetPercent(3);
    if (!SetVectorLayout(*pChip) || !CheckDebugVectorSize(*pChip, vectorFile.size())) {
        progress.Done();
        return FALSE;
    }
    BuildDebugImages(DebugImages{nmi, rom, hexImage}, m_pSession->m_VectorLayout, *pChip, vectorFile);

    progress.SetPercent(5);
    if (CChipNotes* pNotes = m_pSession->GetChipNotes()) {
        pNotes->ShowIceModeNote(pChip->CHIP_ID);
        pNotes->PrintApNote(pChip->CHIP_ID);
    }
    const DWORD nOpt = pChip->IapOptionIndex;
    std::memcpy(nmi + pChip->OPT_SADDR, pChip->OPT_ICE, std::min<DWORD>(nOpt, kOptionBytes));

    const BOOL bDebugging = !m_pSession->IsDownloadOnly();
    if (nOpt <= kOptionBytes) {
        const ConfigPhase phase = ConnectConfiguration(*pChip, *pIce, bDebugging);
        if (phase != eConfigGoOn)
            return phase == eConfigDone ? TRUE : FALSE;
    } else {
        // The ID read left the information area selected; the configuration phase would have gone
        // back to ICE mode, so the writes below enter writer mode for the code area again.
        pIce->SetLinkMode(eIceMode);
    }
    // Write phase: debugging, or any mode for an option area longer than 8 bytes.
    return WriteDebugSections(*pChip, *pIce, bDebugging) && ReadBackConfiguration(*pChip);
}

CFlashCtrl::ConfigPhase CFlashCtrl::ConnectConfiguration(CIcInfo& chip, COzDriver& ice, BOOL bDebugging)
{
    CProgressReporter& progress = m_pSession->m_Progress;
    CFlowControl& flow = m_pSession->m_FlowControl;
    if (chip.INFO_SIZE > 64)
        progress.Printf("ID out of buffer. Read failed!\n");
    else if (!CheckMinFirmwareVersion())
        return eConfigFailed;

    ice.SetLinkMode(eIceMode);
    if (!flow.RunFlowStep("InitialTarget_ReadSystemConfig"))
        return eConfigFailed;
    BYTE cfg[72] = {};
    const ConfigRead read = ReadConnectConfiguration(chip, ice, cfg);
    if (read == eConfigUnstable) {
        progress.Printf("CFG word read failed!\n");
        m_pSession->Box(m_pSession->MessageText("SystemConfigVerifyFailed"));
    }
    if (read != eConfigRead)
        return eConfigFailed;
    if (!flow.RunFlowStep("InitialTarget_After_ReadSystemConfig"))
        return eConfigFailed;
    progress.SetPercent(10);

    if (!bDebugging) {
        progress.SetPercent(100);
        progress.Done();
        progress.SetText("Loading...");
        return eConfigDone;
    }
    const OnChipCrc16Record& crc = chip.OnChipCRC16;
    if (m_pSession->m_bCrc16Allowed && m_pSession->m_bCrc16Option && crc.EnableDebug == 1 &&
        crc.unCRC16LoAddr > crc.unCRC16StartAddr && crc.unCRC16LoAddr <= FLASH_IMAGE_SIZE) {
        const std::vector<BYTE> zeros(crc.unCRC16LoAddr - crc.unCRC16StartAddr, 0);
        if (!WriteCode(zeros.data(), crc.unCRC16StartAddr, static_cast<UINT>(zeros.size())))
            return eConfigFailed;
    }
    MergeSystemConfig(m_pSession->GetNmiImage() + chip.OPT_SADDR, cfg, &chip);
    MergeSystemConfig(m_pSession->GetRomImage() + chip.OPT_SADDR, cfg, &chip);
    return eConfigGoOn;
}

// The chip's configuration read with both bytes enabled, the VBG check, and the unlock of a protected
// chip; the two-byte mode ends with it.
CFlashCtrl::ConfigRead CFlashCtrl::ReadConnectConfiguration(CIcInfo& chip, COzDriver& ice, BYTE* cfg)
{
    CFlowControl& flow = m_pSession->m_FlowControl;
    ice.EnableWriteSystemConfig2Byte(1);
    CScopeExit twoByteOff([&ice] { ice.EnableWriteSystemConfig2Byte(0); });
    BYTE r[16] = {};
    if (!StableConfigRead(cfg, r))
        return eConfigUnstable;
    m_pSession->m_bExpectedCfgKnown = 1;
    // The VBG bytes are judged only from a read that succeeded.
    if (!CheckVbg(r[12], r[13]))
        return eConfigRefused;
    m_pSession->LogText("Read System Config from Chip:\n");
    const DWORD nOpt = chip.IapOptionIndex;
    if (CLogFile* pLog = m_pSession->GetMainLog())
        pLog->LogHexDump(m_pSession->m_ExpectedCfg, static_cast<int>(std::min<DWORD>(nOpt, 2)));

    const BYTE byLast = m_pSession->m_ExpectedCfg[nOpt >= 2 ? 1 : 0];
    if ((byLast & 0x80) && chip.RomType().bUnlocksProtected) {
        m_pSession->m_bChipUnlocked = 1;
        if (!flow.RunFlowStep("InitialTarget_Before_UnlockProtected") ||
            !ice.API_ICE_UnlockProtect(chip.RomType().dwCode, 0, 0))
            return eConfigRefused;
        ice.SetLinkMode(eIceMode);
        if (!flow.RunFlowStep("InitialTarget_After_UnlockProtected"))
            return eConfigRefused;
        if (m_pSession->m_bUnlockProtectPlusErase) {
            const std::vector<BYTE> zeros(chip.unCodeEndAddr + 1, 0);
            if (!WriteCode(zeros.data(), 0, static_cast<UINT>(zeros.size())))
                return eConfigRefused;
        }
    }
    return eConfigRead;
}

// The debug vector, the ICE section and the configuration bytes from the debug-vector image.
BOOL CFlashCtrl::WriteDebugSections(const CIcInfo& chip, COzDriver& ice, BOOL bDebugging)
{
    CFlashSession& s = *m_pSession;
    CProgressReporter& progress = s.m_Progress;
    const BYTE* nmi = s.GetNmiImage();
    const DebugVectorLayout& v = s.m_VectorLayout;
    const DWORD nOpt = chip.IapOptionIndex;
    s.LogText("After UnProtected\n");
    s.LogText("Show Buffer about System Config\n");
    s.LogText("_pNMIBuf->OPCODE System Config:" + HexDump(nmi + chip.OPT_SADDR, nOpt) + "\n");
    s.LogText("_pROMBuf->OPCODE System Config:" + HexDump(s.GetRomImage() + chip.OPT_SADDR, nOpt) + "\n");
    progress.SetPercent(15);
    if (LogOn()) {
        ReadSystemConfig(false);
        ReadRom();
    }
    auto written = [&](UINT nPercent, DWORD address) {
        progress.SetPercent(nPercent);
        s.LogText(platform::Format("After Write Address 0x%04X\n", static_cast<unsigned>(address)));
        if (LogOn())
            ReadRom();
    };
    if (!WriteWidened(nmi, v.uVector, 3)) {
        progress.Printf("Write ROM failed!\n");
        return FALSE;
    }
    written(20, v.uVector);
    if (v.uIceEnd >= v.uIceStart && !WriteCode(nmi + v.uIceStart, v.uIceStart, v.uIceEnd - v.uIceStart + 1)) {
        progress.Printf("Write ROM failed!\n");
        return FALSE;
    }
    written(90, v.uIceStart);

    BOOL bOk = TRUE;
    {
        CScopeExit twoByteOff([&ice] { ice.EnableWriteSystemConfig2Byte(0); });
        if (bDebugging) {
            const SystemConfigRecord& sc = chip.SystemConfig;
            ice.EnableWriteSystemConfig2Byte(sc.FinalWriteOneByte != 1 || (sc.ShowFRCFForTest == 1 && s.m_bIrcfO));
        }
        bOk = WriteWidened(nmi, chip.OPT_SADDR, nOpt);
        // Read back under the same two-byte rule: a write the board acknowledged without making leaves
        // other bytes there, and a byte the rule does not move compares as written.
        std::vector<BYTE> back(nmi + chip.OPT_SADDR, nmi + chip.OPT_SADDR + nOpt);
        bOk = bOk &&
            (nOpt == 0 ||
             (ReadCode(back.data(), chip.OPT_SADDR, nOpt) &&
              std::memcmp(back.data(), nmi + chip.OPT_SADDR, nOpt) == 0));
    }
    if (!bOk) {
        progress.Printf("Write ROM failed!\n");
        return FALSE;
    }
    s.LogText("After Write System Config\n");
    return TRUE;
}

BOOL CFlashCtrl::WriteWidened(const BYTE* image, UINT address, UINT length)
{
    WidenToUnit(address, length);
    return length == 0 || WriteCode(image + address, address, length);
}

// The code read back into the page image, with the configuration the connect wrote.
BOOL CFlashCtrl::ReadBackConfiguration(const CIcInfo& chip)
{
    CFlashSession& s = *m_pSession;
    const BYTE* nmi = s.GetNmiImage();
    const DWORD nOpt = chip.IapOptionIndex;
    BYTE* page = s.GetPageImage();
    if (page == nullptr || !ReadCode(page, 0, chip.OPT_SADDR))
        return FALSE;
    // The code read back is also the board's verdict on the debug vector and the monitor's section the
    // connect wrote.
    const DebugVectorLayout& v = s.m_VectorLayout;
    const auto held = [&](DWORD dwFrom, DWORD dwCount) {
        return dwFrom + dwCount > chip.OPT_SADDR || std::memcmp(page + dwFrom, nmi + dwFrom, dwCount) == 0;
    };
    if (!held(v.uVector, 3) || (v.uIceEnd >= v.uIceStart && !held(v.uIceStart, v.uIceEnd - v.uIceStart + 1))) {
        s.m_Progress.Printf("Write ROM failed!\n");
        return FALSE;
    }
    std::memcpy(page + chip.OPT_SADDR, nmi + chip.OPT_SADDR, nOpt);
    s.LogText(platform::Format("Read Flash Data:%s\n", HexDump(page + chip.OPT_SADDR, nOpt).c_str()));
    s.LogText(platform::Format("_pROMBuf Data:%s\n", HexDump(s.GetRomImage() + chip.OPT_SADDR, nOpt).c_str()));
    s.m_Progress.SetPercent(100);
    s.m_Progress.Done();
    s.m_Progress.SetText("Loading...");
    return TRUE;
}
