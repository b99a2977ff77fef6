#include "chipdb/ChipDescription.h"

#include "chipdb/ChipKeyFile.h"
#include "chipdb/ChipPaths.h"
#include "chipdb/ChipPlainCopy.h"
#include "chipdb/ChipXml.h"
#include "platform/Format.h"
#include "platform/Path.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

constexpr char kChoiceSeparator = 0x01;

// ---- XML part -------------------------------------------------------------------------------------

const ChipXmlField<CIcInfo> kChipFields[] = {
    {{"AllocateEVMemorySize"}, kXmlHex, &CIcInfo::AllocateEVMemorySize},
    {{"SkipCheckID"}, kXmlDecimal, &CIcInfo::SkipCheckID},
    {{"CRC16EnableMsgSkip"}, kXmlDecimal, &CIcInfo::CRC16EnableMsgSkip},
    {{"Enable4WireUse5V"}, kXmlDecimal, &CIcInfo::Enable4WireUse5V},
    {{"V3b8PlusFinalReset"}, kXmlDecimal, &CIcInfo::V3b8PlusFinalReset},
    {{"MinFirmwareVersion"}, kXmlText, &CIcInfo::MinFirmwareVersion},
    {{"MinFirmwareVersion"}, kXmlDecimal, &CIcInfo::MinFirmwareVersionEnable, "Enable"},
    {{"DownloadOnlyWriter"}, kXmlDecimal, &CIcInfo::DownloadOnlyWriter},
    {{"VBGCheck", "Enable"}, kXmlDecimal, &CIcInfo::VBGCheckEnable},
    {{"MaybeSwitchID", "DebugMode"}, kXmlDecimal, &CIcInfo::MaybeSwitchIDDebug},
    {{"MaybeSwitchID", "DownloadMode"}, kXmlDecimal, &CIcInfo::MaybeSwitchIDDownload},
};

// Under Message, read only when its Enable attribute is set.
const ChipXmlField<MessageRecord> kMessageFields[] = {
    {{"ChipGroup"}, kXmlText, &MessageRecord::ChipGroup},
    {{"Frequency"}, kXmlText, &MessageRecord::Frequency},
    {{"CodeRange"}, kXmlText, &MessageRecord::CodeRange},
    {{"IIC_PIN"}, kXmlText, &MessageRecord::IIC_PIN},
};

// Under SystemConfig.
const ChipXmlField<SystemConfigRecord> kSystemConfigFields[] = {
    {{"ShowFRCFForTest"}, kXmlDecimal, &SystemConfigRecord::ShowFRCFForTest},
    {{"WDTForceDisable"}, kXmlDecimal, &SystemConfigRecord::WDTForceDisable},
    {{"WDTForceDisable"}, kXmlDecimal, &SystemConfigRecord::newIC, "newIC"},
    {{"FinalWriteOneByte"}, kXmlDecimal, &SystemConfigRecord::FinalWriteOneByte},
    {{"ICEMode4WireForceDisable"}, kXmlDecimal, &SystemConfigRecord::ICEMode4WireForceDisable},
    {{"ICEMode5WireForceDisable"}, kXmlDecimal, &SystemConfigRecord::ICEMode5WireForceDisable},
    {{"DisableOverwriteFIRC"}, kXmlDecimal, &SystemConfigRecord::DisableOverwriteFIRC},
    {{"ForceleOverwriteFIRC"}, kXmlDecimal, &SystemConfigRecord::ForceleOverwriteFIRC},
    {{"SkipLVRWarning"}, kXmlDecimal, &SystemConfigRecord::SkipLVRWarning},
    {{"NoUseWDT"}, kXmlDecimal, &SystemConfigRecord::NoUseWDT},
    {{"FRCPSCForceDisable"}, kXmlDecimal, &SystemConfigRecord::FRCPSCForceDisable},
    {{"PREADForceDisable"}, kXmlDecimal, &SystemConfigRecord::PREADForceDisable},
    {{"ShowATKDisable"}, kXmlDecimal, &SystemConfigRecord::ShowATKDisable},
    {{"ShowATKDisable"}, kXmlDecimal, &SystemConfigRecord::IsChangeCheckSum, "IsChangeCheckSum"},
    {{"ShowATKDisable"}, kXmlDecimal, &SystemConfigRecord::IsChangeFlash, "IsChangeFlash"},
};

// The children of each SystemConfig/Node, in the order the "enable" attribute is looked for.
const ChipXmlField<OptionNodeItem> kOptionNodeFields[] = {
    {{"Name"}, kXmlText, &OptionNodeItem::Name},
    {{"Description"}, kXmlText, &OptionNodeItem::Description},
    {{"Location"}, kXmlDecimal, &OptionNodeItem::Location},
    {{"StartBit"}, kXmlDecimal, &OptionNodeItem::StartBit},
    {{"Length"}, kXmlDecimal, &OptionNodeItem::Length},
    {{"Enable"}, kXmlFlag, &OptionNodeItem::Enable},
    {{"Enable_Value"}, kXmlHex, &OptionNodeItem::Enable_Value},
    {{"Disable_Value"}, kXmlHex, &OptionNodeItem::Disable_Value},
    {{"Disable_Value2"}, kXmlHex, &OptionNodeItem::Disable_Value2},
    {{"OPT_ICE2_Byte1"}, kXmlHex, &OptionNodeItem::OPT_ICE2, nullptr, 0},
    {{"OPT_ICE2_Byte2"}, kXmlHex, &OptionNodeItem::OPT_ICE2, nullptr, 1},
};

// Under OnChipCRC16.
const ChipXmlField<OnChipCrc16Record> kOnChipCrc16Fields[] = {
    {{"HiAddr"}, kXmlHex, &OnChipCrc16Record::HiAddr},
    {{"LoAddr"}, kXmlHex, &OnChipCrc16Record::unCRC16LoAddr},
    {{"StartAddr"}, kXmlHex, &OnChipCrc16Record::unCRC16StartAddr},
    {{"EnableDebug"}, kXmlHex, &OnChipCrc16Record::EnableDebug},
    {{"Write2InfoRom"}, kXmlHex, &OnChipCrc16Record::Write2InfoRom},
};

// Under PageLock/Checksum1 and PageLock/Checksum2.
const ChipXmlField<PageLockChecksum> kPageLockChecksumFields[] = {
    {{"Start"}, kXmlHex, &PageLockChecksum::Start},
    {{"End"}, kXmlHex, &PageLockChecksum::End},
    {{"CodeErrStart"}, kXmlHex, &PageLockChecksum::CodeErrStart},
    {{"CodeErrEnd"}, kXmlHex, &PageLockChecksum::CodeErrEnd},
    {{"CodeEnd"}, kXmlHex, &PageLockChecksum::CodeEnd},
};

// The APNote element's own attribute, then its children.
const ChipXmlField<ApNoteItem> kApNoteFields[] = {
    {{}, kXmlDecimal, &ApNoteItem::Enable, "Enable"},
    {{"SystemFrequency"}, kXmlText, &ApNoteItem::SystemFrequency},
    {{"DebugMode"}, kXmlText, &ApNoteItem::DebugMode},
    {{"DownloadMode"}, kXmlText, &ApNoteItem::DownloadMode},
    {{"IICPin"}, kXmlText, &ApNoteItem::IICPin},
    {{"VoltageSuggestion"}, kXmlText, &ApNoteItem::VoltageSuggestion},
    {{"EnableIAPWE"}, kXmlText, &ApNoteItem::EnableIAPWE},
    {{"PWRSAVE"}, kXmlText, &ApNoteItem::PWRSAVE},
};

void ReadMessage(CXmlDocument& doc, MessageRecord& message)
{
    CXmlNode node;
    ReadXmlNode(doc, {"Message"}, node);
    message.Enable = static_cast<BYTE>(ParseLeadingInt(node.GetAttribute("Enable").c_str()));
    if (message.Enable)
        ReadXmlFields(doc, {"Message"}, message, kMessageFields);
}

void ReadOptionNodes(CIcInfo& chip, CChipSession& session, CXmlDocument& doc)
{
    chip.SystemConfig.Nodes.RemoveAll();
    const int nNodes = CountXmlNodes(doc, {"SystemConfig", "Node"});
    for (int i = 0; i < nNodes; ++i) {
        OptionNodeItem node;
        bool bEnableSeen = false;
        for (const ChipXmlField<OptionNodeItem>& row : kOptionNodeFields) {
            CXmlNode child;
            ReadXmlChildAt(doc, {"SystemConfig", "Node"}, row.path[0], i, child);
            StoreXmlField(node, row, child);
            if (!bEnableSeen && HasXmlAttribute(child, "enable")) {
                bEnableSeen = true;
                node.enable = ParseLeadingInt(child.GetAttribute("enable").c_str()) ? 1 : 0;
            }
        }
        if (node.Location < 0 || node.Location >= kOptionBytes || node.StartBit < 0 || node.StartBit >= 8) {
            session.LogChipData(platform::Format("option node \"%s\" refused: location %d, start bit %d\n",
                                                 node.Name.c_str(), node.Location, node.StartBit));
            continue;
        }
        chip.SystemConfig.Nodes.Add(node);
    }
}

void ReadVbgCheckItems(CIcInfo& chip, CXmlDocument& doc)
{
    chip.VBGCheckItems.RemoveAll();
    CXmlNode node;
    const int nItems = CountXmlNodes(doc, {"VBGCheck", "CheckItem"});
    for (int i = 0; i < nItems; ++i) {
        ReadXmlNodeAt(doc, {"VBGCheck", "CheckItem"}, i, node);
        chip.VBGCheckItems.Add(static_cast<int>(ParseLeadingNumber(node.m_strText.c_str(), 16)));
    }
}

bool HasForceChip(const CIcInfo& chip, const ForceChipItem& item)
{
    for (int i = 0; i < chip.ForceChipList.GetSize(); ++i)
        if (chip.ForceChipList.GetAt(i) == item)
            return true;
    return false;
}

void ReadForceChips(CIcInfo& chip, CChipSession& session, CXmlDocument& doc)
{
    CXmlNode node;
    const int nForced = CountXmlNodes(doc, {"MaybeSwitchID", "ForceChip"});
    for (int i = 0; i < nForced; ++i) {
        ReadXmlNodeAt(doc, {"MaybeSwitchID", "ForceChip"}, i, node);
        ForceChipItem item;
        item.ID = ParseLeadingNumber(node.GetAttribute("ID").c_str(), 16);
        item.UseNewVerBoard = ParseLeadingInt(node.GetAttribute("UseNewVerBoard").c_str()) ? 1 : 0;
        item.strName = node.m_strText;
        if (!IsPlainChipName(item.strName)) {
            session.LogChipData(platform::Format("ForceChip \"%s\" refused: not a plain chip name\n", item.strName.c_str()));
            continue;
        }
        // The list is kept across loads; a set-up that loads the same chip again must not double it.
        if (!HasForceChip(chip, item))
            chip.ForceChipList.Add(item);
    }
}

void ReadDescriptionXml(CIcInfo& chip, CChipSession& session)
{
    CXmlDocument& doc = chip.m_Document;
    ReadXmlFields(doc, {}, chip, kChipFields);
    session.m_bDownloadRequested = ReadXmlDecimal(doc, {"LoadFlashWithNewHexFile"}) ? 1 : 0;
    ReadMessage(doc, chip.Message);
    ReadXmlFields(doc, {"SystemConfig"}, chip.SystemConfig, kSystemConfigFields);
    ReadOptionNodes(chip, session, doc);
    ReadVbgCheckItems(chip, doc);
    ReadForceChips(chip, session, doc);

    OnChipCrc16Record& crc = chip.OnChipCRC16;
    ReadXmlFields(doc, {"OnChipCRC16"}, crc, kOnChipCrc16Fields);
    if (crc.HiAddr && crc.unCRC16LoAddr)
        crc.bOnChipCrc16 = 1;

    chip.PageLock.Enable = static_cast<BYTE>(ReadXmlDecimal(doc, {"PageLock", "Enable"}));
    ReadXmlFields(doc, {"PageLock", "Checksum1"}, chip.PageLock.Checksum1, kPageLockChecksumFields);
    ReadXmlFields(doc, {"PageLock", "Checksum2"}, chip.PageLock.Checksum2, kPageLockChecksumFields);
}

// ---- option menus ---------------------------------------------------------------------------------

BOOL ReadMenuTitles(CIcInfo& chip, CChipKeyFile& file, OptionMenuItem* pMenus)
{
    if (!file.SeekKey("[MENU]"))
        return FALSE;
    std::string line;
    int nLines = 0;
    while (file.NextValue(line, CChipKeyFile::kLineBuffer, TRUE, TRUE))
        ++nLines;
    file.SeekKey("[MENU]");
    int k = 0;
    while (k < kOptionMenuMax && file.NextValue(line, CChipKeyFile::kLineBuffer, TRUE, TRUE)) {
        OptionMenuItem& menu = pMenus[k];
        const std::string title = nLines > 1 ? platform::Format("%02d. %s", k + 1, line.c_str()) : line;
        const size_t n = std::min(title.size(), sizeof(menu.szTitle) - 1);
        std::memcpy(menu.szTitle, title.data(), n);
        menu.szTitle[n] = '\0';
        menu.nTitleLen = static_cast<int>(n);
        if (line.find("ICE Mode") != std::string::npos)
            chip.bHasIceModeMenu = 1;
        else if (line.find("Address range of IAP") != std::string::npos)
            chip.bHasIapRangeMenu = 1;
        ++k;
    }
    if (nLines > kOptionMenuMax && chip.GetSession())
        chip.GetSession()->LogChipData(platform::Format("[MENU]: %d menus, only %d kept\n", nLines, kOptionMenuMax));
    chip.nMenuCount = static_cast<DWORD>(k);
    return TRUE;
}

void ReadMenuItems(CChipKeyFile& file, OptionMenuItem* pMenus)
{
    if (!file.SeekKey("[ITEM]", 512))
        return;
    std::string line;
    for (int k = 0; file.NextValue(line, 600); ++k) {
        if (k >= kOptionMenuMax)
            continue;
        OptionMenuItem& menu = pMenus[k];
        const size_t n = std::min(line.size(), sizeof(menu.szItem) - 1);
        std::memcpy(menu.szItem, line.data(), n);
        menu.szItem[n] = '\0';
        menu.nItemLen = static_cast<int>(n + 1);
        const char sep[2] = {kChoiceSeparator, '\0'};
        for (const std::string& choice : SplitTokens(std::string(menu.szItem, n), sep))
            menu.Choices.Add(choice);
    }
}

void ReadFirstChoices(CIcInfo& chip, CChipKeyFile& file, OptionMenuItem* pMenus)
{
    std::string line;
    if (file.SeekKey("[FIRST]") && file.ReadLine(line)) {
        for (size_t i = 0; i < line.size() && i < chip.nMenuCount && line[i] != '\n'; ++i) {
            const char c = line[i];
            int& entry = chip.FIRST[i + 1];
            if (c >= '1' && c <= '9')
                entry = c - '0';
            else if (c >= 'A' && c <= 'Z')
                entry = c - 'A' + 10;
            else if (c >= 'a' && c <= 'z')
                entry = c - 'a' + 10;
        }
    }
    for (int k = 0; k < kOptionMenuMax && pMenus[k].szTitle[0]; ++k) {
        pMenus[k].nChoiceCount = pMenus[k].Choices.GetSize();
        pMenus[k].nMask = -1;
    }
}

void ReadMenuSwitches(CIcInfo& chip, CChipKeyFile& file, OptionMenuItem* pMenus)
{
    if (!file.SeekKey("[DIPSWITCH]"))
        return;
    std::string line;
    for (DWORD k = 0; file.NextValue(line, CChipKeyFile::kLineBuffer, FALSE); ++k) {
        if (k >= chip.nMenuCount)
            continue;
        const std::vector<std::string> tokens = SplitTokens(line, " \n");
        if (tokens.empty() || strcasecmp(tokens[0].c_str(), "SW") == 0)
            continue;
        const DWORD dwIndex = ParseLeadingNumber(tokens[0].c_str(), 16);
        if (tokens.size() < 2 || dwIndex >= kOptionBytes) {
            if (chip.GetSession())
                chip.GetSession()->LogChipData(
                    platform::Format("[DIPSWITCH] line %u refused: no mask or byte index beyond the option bytes\n", k));
            continue;
        }
        OptionMenuItem& menu = pMenus[k];
        menu.nByteIndex = static_cast<int>(dwIndex);
        menu.nMask = static_cast<int>(ParseLeadingNumber(tokens[1].c_str(), 16));
        for (size_t v = 2; v < tokens.size() && v - 2 < kOptionMenuValues; ++v)
            menu.nValue[v - 2] = static_cast<int>(ParseLeadingNumber(tokens[v].c_str(), 16));
    }
}

// ---- bracket keys ---------------------------------------------------------------------------------

void ReadWordBytes(CChipKeyFile& file, const char* pszKey, DWORD* pWords)
{
    BYTE b[3] = {static_cast<BYTE>(pWords[0]), static_cast<BYTE>(pWords[1]), static_cast<BYTE>(pWords[2])};
    FindKeyBytes(&file, pszKey, b, 3);
    for (int i = 0; i < 3; ++i) {
        if (b[i] != static_cast<BYTE>(pWords[i]))
            pWords[i] = b[i];
    }
}

void ReadLowByte(CChipKeyFile& file, const char* pszKey, BYTE& field)
{
    DWORD v = field;
    FindKeyNumber(&file, pszKey, &v, 16);
    field = static_cast<BYTE>(v);
}

void ReadString(CChipKeyFile& file, const char* pszKey, char* pszField64)
{
    FindKeyString(&file, pszKey, pszField64);
}

void ReadExtraXram(CIcInfo& chip, CChipSession& session, CChipKeyFile& file)
{
    chip.XramPlusBlocks.RemoveAll();
    std::vector<std::string> tokens;
    if (!FindKeyLine(&file, "[XRAM_SADDR_PLUS]", tokens))
        return;
    chip.bHasXramPlus = 1;
    for (size_t i = 0; i + 1 < tokens.size(); i += 2) {
        const DWORD dwStart = ParseLeadingNumber(tokens[i].c_str(), 16);
        const DWORD dwEnd = ParseLeadingNumber(tokens[i + 1].c_str(), 16);
        ExtraXramBlock block{};
        if (dwEnd < dwStart || dwEnd - dwStart >= sizeof(block.data) || dwEnd > 0xFFFF) {
            session.LogChipData(platform::Format("[XRAM_SADDR_PLUS] range %X-%X refused\n", dwStart, dwEnd));
            continue;
        }
        block.start = dwStart;
        block.end = dwEnd;
        block.length = dwEnd - dwStart + 1;
        chip.XramPlusBlocks.Add(block);
    }
}

void ReadCantEditSfr(CIcInfo& chip, CChipKeyFile& file)
{
    if (!file.SeekKey("[CANTEDIT_SFR]"))
        return;
    std::string line;
    while (file.NextValue(line)) {
        const std::vector<std::string> tokens = SplitTokens(line, " \n");
        if (tokens.empty())
            continue;
        const DWORD n = std::min<DWORD>(ParseLeadingNumber(tokens[0].c_str(), 16), 0xFF);
        chip.CANTEDIT_SFR_NUM = static_cast<BYTE>(n);
        if (n == 0)
            continue;
        chip.CANTEDIT_SFR.assign(n + 1, 0xFF);
        for (size_t i = 1; i < tokens.size() && i <= n; ++i)
            chip.CANTEDIT_SFR[i - 1] = static_cast<BYTE>(ParseLeadingNumber(tokens[i].c_str(), 16));
    }
}

void ReadDescriptionKeys(CIcInfo& chip, CChipSession& session, CChipKeyFile& f)
{
    std::vector<std::string> tokens;

    FindKeyNumber(&f, "[OPT_SADDR]", &chip.OPT_SADDR, 16);
    FindKeyNumber(&f, "[CODE_END]", &chip.unCodeEndAddr, 16);
    chip.IAPADDR = 255;
    FindKeyNumber(&f, "[OPT_SIZE]", &chip.OPT_SIZE, 16);
    if (chip.OPT_SIZE > kOptionBytes) {
        session.LogChipData(platform::Format("[OPT_SIZE] %u cut to %d\n", chip.OPT_SIZE, kOptionBytes));
        chip.OPT_SIZE = kOptionBytes;
    }
    FindKeyNumber(&f, "[W_IRCF]", &chip.W_IRCF, 16);
    FindKeyNumber(&f, "[W_APNOTE]", &chip.W_APNOTE, 16);
    FindKeyNumber(&f, "[W_ICENOTE]", &chip.W_ICENOTE, 16);
    FindKeyNumber(&f, "[IAPADDR]", &chip.IAPADDR, 16);
    FindKeyNumber(&f, "[OPT_SIZE_FORCE]", &chip.OPT_SIZE_FORCE, 16);
    chip.IapOptionIndex = chip.IAPADDR != 255 ? chip.IAPADDR : (chip.OPT_SIZE_FORCE > 0 ? chip.OPT_SIZE_FORCE : chip.OPT_SIZE);
    ReadWordBytes(f, "[W_LVR]", chip.W_LVR);
    ReadWordBytes(f, "[W_LKMOVC]", chip.W_LKMOVC);

    FindKeyTokens(&f, "[ICROM_TYPE]", &chip.unICROM_TYPE, 16);
    FindKeyTokens(&f, "[ICROM_DLTIME]", &chip.ICROM_DLTIME, 10);
    if (FindKeyLine(&f, "[ICROM_DLTIME_RETRY]", tokens)) {
        for (size_t i = 0; i < tokens.size() && i < std::size(chip.ICROM_DLTIME_RETRY); ++i)
            chip.ICROM_DLTIME_RETRY[i] = static_cast<DWORD>(ParseLeadingInt(tokens[i].c_str()));
        if (tokens.size() >= 2 && chip.ICROM_DLTIME_RETRY[0] == 1)
            chip.ICROM_DLTIME = chip.ICROM_DLTIME_RETRY[1];
    }
    FindKeyNumber(&f, "[ICROM_BUSY]", &chip.ICROM_BUSY, 10);
    FindKeyNumber(&f, "[ICROM_IIC2]", &chip.ICROM_IIC2, 10);

    FindKeyBytes(&f, "[OPT_MASK_O]", chip.OPT_MASK_O);
    FindKeyBytes(&f, "[OPT_MASK_A]", chip.OPT_MASK_A);
    FindKeyBytes(&f, "[OPT_HEX_O]", chip.OPT_HEX_O);
    FindKeyBytes(&f, "[OPT_HEX_A]", chip.OPT_HEX_A);
    FindKeyBytes(&f, "[OPT_ICE_O]", chip.OPT_ICE_O);
    FindKeyBytes(&f, "[OPT_ICE_A]", chip.OPT_ICE_A);
    FindKeyBytes(&f, "[OPT_CKS_O]", chip.OPT_CKS_O);
    FindKeyBytes(&f, "[OPT_CKS_A]", chip.OPT_CKS_A);

    FindKeyNumber(&f, "[SADDR_ICE]", &chip.SADDR_ICE, 16);
    FindKeyNumber(&f, "[EADDR_ICE]", &chip.EADDR_ICE, 16);
    FindKeyBytes(&f, "[OPT_ICE]", chip.OPT_ICE);
    FindKeyNumber(&f, "[FLASHSIZE]", &chip.unFlashSize, 16);
    FindKeyNumber(&f, "[ERASERSIZE]", &chip.ERASERSIZE, 10);
    FindKeyNumber(&f, "[EEPROM_ADDR]", &chip.EEPROM_ADDR, 16);
    FindKeyNumber(&f, "[EEPROM_SIZE]", &chip.EEPROM_SIZE, 10);
    if (chip.OnChipCRC16.unCRC16LoAddr == 0)
        chip.OnChipCRC16.unCRC16LoAddr = chip.unFlashSize - 10;
    if (chip.OnChipCRC16.HiAddr == 0)
        chip.OnChipCRC16.HiAddr = chip.unFlashSize - 9;
    FindKeyNumber(&f, "[CHIP_ID]", &chip.CHIP_ID, 16);

    FindKeyNumber(&f, "[XRAM_SADDR]", &chip.XRAM_SADDR, 16);
    FindKeyNumber(&f, "[XRAM_SIZE]", &chip.XRAM_SIZE, 16);
    FindKeyNumber(&f, "[INFO_SIZE]", &chip.INFO_SIZE, 16);
    FindKeyNumber(&f, "[INFO_SADDR]", &chip.INFO_SADDR, 16);
    FindKeyNumber(&f, "[LCD_ADDR]", &chip.LCD_ADDR, 16);
    FindKeyNumber(&f, "[LCD_ADDR1]", &chip.LCD_ADDR1, 16);
    FindKeyNumber(&f, "[LCD_SIZE]", &chip.LCD_SIZE, 16);
    chip.bHasXram = (chip.XRAM_SADDR && chip.XRAM_SIZE) ? 1 : 0;
    ReadExtraXram(chip, session, f);
    if (FindKeyLine(&f, "[SETCTRL_VALUE]", tokens)) {
        for (size_t i = 0; i < tokens.size() && i < 2 * std::size(chip.SETCTRL_VALUE); ++i) {
            const DWORD v = ParseLeadingNumber(tokens[i].c_str(), 16);
            SetCtrlItem& item = chip.SETCTRL_VALUE[i / 2];
            if (i % 2 == 0)
                item.bEnable = v ? 1 : 0;
            else
                item.dwValue = v;
        }
    }
    if (FindKeyLine(&f, "[WRITE_WORD]", tokens)) {
        if (tokens.size() >= 1)
            chip.bWriteWord = ParseLeadingInt(tokens[0].c_str()) ? 1 : 0;
        if (tokens.size() >= 2)
            chip.nWriteWordUnit = static_cast<DWORD>(ParseLeadingInt(tokens[1].c_str()));
    }
    ReadLowByte(f, "[LCD_SEG]", chip.LCD_SEG);
    ReadLowByte(f, "[LCD_COM]", chip.LCD_COM);
    ReadLowByte(f, "[LCD_ON]", chip.LCD_ON);
    ReadLowByte(f, "[LCD_TYPE]", chip.LCD_TYPE);

    FindKeyNumber(&f, "[VECTOR]", &chip.VECTOR, 16);
    FindKeyNumber(&f, "[VECTOR_SIZE]", &chip.VECTOR_SIZE, 16);
    FindKeyNumber(&f, "[ISPVECTOR]", &chip.ISPVECTOR, 16);
    FindKeyNumber(&f, "[ISPVECTOR_SIZE]", &chip.ISPVECTOR_SIZE, 16);
    ReadCantEditSfr(chip, f);

    char szFileId[64];
    std::memcpy(szFileId, chip.FILE_ID, sizeof(szFileId));
    ReadString(f, "[FILE_ID]", szFileId);
    if (std::strcmp(szFileId, chip.FILE_ID) != 0) {
        if (IsPlainChipName(szFileId)) {
            std::memcpy(chip.FILE_ID, szFileId, sizeof(szFileId));
        } else {
            session.LogChipData(platform::Format("[FILE_ID] \"%s\" refused: not a plain file name\n", szFileId));
            chip.FILE_ID[0] = '\0';
        }
    }
    ReadString(f, "[ICE_NAME]", chip.ICE_NAME);
    if (FindKeyLine(&f, "[IAP_SIZE]", tokens)) {
        chip.bHasIapSize = 1;
        for (size_t i = 0; i < tokens.size() && i < std::size(chip.IAP_SIZE); ++i)
            chip.IAP_SIZE[i] = static_cast<DWORD>(ParseLeadingInt(tokens[i].c_str()));
    }
    FindKeyNumber(&f, "[IC_DPTR]", &chip.IC_DPTR, 16);

    ReadString(f, "[IIC_PIN_1]", chip.IIC_PIN_1);
    ReadString(f, "[IIC_PIN_2]", chip.IIC_PIN_2);
    FindKeyNumber(&f, "[ICE_MSG_NO_PWRSAV]", &chip.ICE_MSG_NO_PWRSAV, 16);
    ReadString(f, "[VOL_SUGGEST_1]", chip.VOL_SUGGEST_1);
    ReadString(f, "[VOL_SUGGEST_2]", chip.VOL_SUGGEST_2);
    FindKeyNumber(&f, "[EN_IAPWE]", &chip.EN_IAPWE, 16);

    FindKeyNumber(&f, "[ChkSum_SKIP]", &chip.ChkSum_SKIP, 16);
    FindKeyNumber(&f, "[ChkSum_SKIP_NUM]", &chip.ChkSum_SKIP_NUM, 16);
    FindKeyNumber(&f, "[ChkSum_SKIP_IAP]", &chip.ChkSum_SKIP_IAP, 16);
    FindKeyNumber(&f, "[ChkSum_SKIP_NUM_IAP]", &chip.ChkSum_SKIP_NUM_IAP, 16);
    FindKeyNumber(&f, "[ICWriteByteDelayTime]", &chip.ICWriteByteDelayTime, 10);
    if (chip.ChkSum_SKIP)
        chip.bChkSumSkip = 1;
}

// Code and XDATA addresses lie in the 8051's 64 KB spaces the driver's images cover, and the
// information block has 128 bytes; a description that says otherwise is refused.
BOOL CheckChipAddresses(const CIcInfo& chip, CChipSession& session)
{
    constexpr unsigned long long kSpace = 0x10000;
    const struct {
        const char* key;
        unsigned long long end;   // one past the last byte the value reaches
        unsigned long long limit;
    } checks[] = {
        {"[FLASHSIZE]", chip.unFlashSize, kSpace},
        {"[OPT_SADDR]", chip.OPT_SADDR, kSpace},
        {"[CODE_END]", chip.unCodeEndAddr + 1ull, kSpace},
        {"[SADDR_ICE]", chip.SADDR_ICE + 1ull, kSpace},
        {"[EADDR_ICE]", chip.EADDR_ICE + 1ull, kSpace},
        {"[VECTOR]", 0ull + chip.VECTOR + chip.VECTOR_SIZE, kSpace},
        {"[ISPVECTOR]", 0ull + chip.ISPVECTOR + chip.ISPVECTOR_SIZE, kSpace},
        {"[ChkSum_SKIP]", chip.ChkSum_SKIP + 1ull, kSpace},
        {"[ChkSum_SKIP_IAP]", chip.ChkSum_SKIP_IAP + 1ull, kSpace},
        {"[XRAM_SADDR]", 0ull + chip.XRAM_SADDR + chip.XRAM_SIZE, kSpace},
        {"[LCD_ADDR]", 0ull + chip.LCD_ADDR + chip.LCD_SIZE, kSpace},
        {"[LCD_ADDR1]", chip.LCD_ADDR1 + 1ull, kSpace},
        {"[INFO_SIZE]", chip.INFO_SIZE, 128},
    };
    for (const auto& c : checks) {
        if (c.end > c.limit) {
            session.LogChipData(platform::Format("chip description refused: %s reaches beyond 0x%llX\n", c.key, c.limit));
            return FALSE;
        }
    }
    return TRUE;
}

} // namespace

int LoadChipDescription(CIcInfo& chip, const std::string& strPath)
{
    chip.AllocOptionMenus();
    chip.nMenuCount = 0;
    chip.bHasIceModeMenu = 0;
    chip.bHasIapRangeMenu = 0;
    chip.IAPADDR = 255;
    CChipSession* pSession = chip.GetSession();
    if (strPath.empty() || !pSession)
        return 0;
    CChipSession& session = *pSession;

    const std::string strFile = platform::ToNativePath(strPath);
    // The caller's box names the file only; the log says what is wrong with it.
    auto refuse = [&](const char* pszWhy) {
        session.LogChipData(platform::Format("chip description %s refused: %s\n", strFile.c_str(), pszWhy));
        return 0;
    };
    CChipPlainCopy copy;
    std::string strRead = strFile;
    if (session.m_Custom.bNameChange) {
        if (!DecipherChipFile(session, strFile, copy))
            return refuse("it does not decipher");
        strRead = copy.Path();
    }

    COptionMenuLock lock(chip);
    OptionMenuItem* pMenus = lock.Get();
    if (chip.m_Document.Load(strRead) != 0)
        return refuse("missing, empty or not well-formed XML");
    ReadDescriptionXml(chip, session);

    CChipKeyFile file;
    if (!file.Open(strRead)) {
        pMenus[0].szTitle[0] = '\0';
        return refuse("it cannot be read");
    }
    if (!ReadMenuTitles(chip, file, pMenus))
        return refuse("no [MENU] key line");
    ReadMenuItems(file, pMenus);
    ReadFirstChoices(chip, file, pMenus);
    ReadMenuSwitches(chip, file, pMenus);
    ReadDescriptionKeys(chip, session, file);
    return CheckChipAddresses(chip, session) ? 1 : 0;
}

BOOL FindKeyStringInFile(const CChipSession& session, const std::string& strPath, const char* pszKey,
                         char* pszText64)
{
    const std::string strFile = platform::ToNativePath(strPath);
    CChipPlainCopy copy;
    const std::string strRead = DecipherChipFile(session, strFile, copy) ? copy.Path() : strFile;
    CChipKeyFile file;
    if (!file.Open(strRead))
        return FALSE;
    FindKeyString(&file, pszKey, pszText64);
    return TRUE;
}

void ReadApNote(ApNoteItem& note, CXmlDocument& doc)
{
    CXmlNode node;
    if (!ReadXmlNode(doc, {"APNote"}, node)) {
        note.Enable = 0;
        return;
    }
    ReadXmlFields(doc, {"APNote"}, note, kApNoteFields);
}

BOOL ChipListItem::LoadApNote(CChipSession& session, const std::string& strFolder, BOOL bDecipher)
{
    if (!IsPlainChipName(strName))
        return FALSE;
    const std::string strPath = platform::JoinPath(strFolder, strName + ".ozd");
    CChipPlainCopy copy;
    std::string strRead = strPath;
    if (bDecipher) {
        if (!DecipherChipFile(session, strPath, copy)) {
            session.LogChipData(platform::Format("cannot decipher %s\n", strPath.c_str()));
            return FALSE;
        }
        strRead = copy.Path();
    }
    CXmlDocument doc;
    if (doc.Load(strRead) != 0) {
        session.ShowChipMessage(platform::Format("Load ozd file failed!\n%s", strPath.c_str()));
        return FALSE;
    }
    ReadApNote(Note, doc);
    return TRUE;
}
