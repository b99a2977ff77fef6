/*
 * Loads a chip description into a CIcInfo by reading one file twice: once as XML and once as
 * bracket-key text. When the session's customisation sets bNameChange, the file is first
 * deciphered into a plain copy. The XML pass fills fields from tables that pair paths with a read
 * form and a member. The text pass reads the [MENU], [ITEM], [FIRST] and [DIPSWITCH] option menus
 * into the locked menu array. It then reads every kBracketKeyRows row through a std::visit
 * dispatch on its form and derives values that combine several keys. Refused values are logged
 * through the session and skipped; ChipListItem::LoadApNote reads only the APNote element of an
 * .ozd file.
 */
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
#include <variant>

namespace {

// Separates the choices inside one [ITEM] value line.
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

// The Enable attribute gates the whole read: with Enable 0 the other Message fields keep whatever
// values they held before.
void ReadMessage(CXmlDocument& doc, MessageRecord& message)
{
    CXmlNode node;
    ReadXmlNode(doc, {"Message"}, node);
    message.Enable = static_cast<BYTE>(ParseLeadingInt(node.GetAttribute("Enable").c_str()));
    if (message.Enable)
        ReadXmlFields(doc, {"Message"}, message, kMessageFields);
}

// For node i, each table row looks up its own child of the i-th SystemConfig/Node. The lowercase
// enable attribute is taken from the first child, in table order, that carries one. A node whose
// Location is outside the option bytes, or whose StartBit is outside 0 to 7, is logged and
// dropped, so every stored node addresses a bit within the option bytes.
void ReadOptionNodes(CIcInfo& chip, CChipSession& session, CXmlDocument& doc)
{
    // Emptied first, so a reload replaces the nodes instead of adding to them.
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

// Rebuilt on each load; the text of each CheckItem is read as hexadecimal, so "1F" stores 31.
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

// Linear search using ForceChipItem's equality.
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
        // The ID attribute is hexadecimal; any non-zero UseNewVerBoard is stored as 1.
        item.ID = ParseLeadingNumber(node.GetAttribute("ID").c_str(), 16);
        item.UseNewVerBoard = ParseLeadingInt(node.GetAttribute("UseNewVerBoard").c_str()) ? 1 : 0;
        item.strName = node.m_strText;
        // A name that is not a plain chip name is logged and skipped rather than stored.
        if (!IsPlainChipName(item.strName)) {
            session.LogChipData(
                platform::Format("ForceChip \"%s\" refused: not a plain chip name\n", item.strName.c_str()));
            continue;
        }
        // The list is kept across loads; a set-up that loads the same chip again must not double it.
        if (!HasForceChip(chip, item))
            chip.ForceChipList.Add(item);
    }
}

// Top-level fields are read first, then each section. LoadFlashWithNewHexFile is stored in the
// session, not in the chip.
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
    // Tested before DeriveKeyValues fills zero CRC addresses from [FLASHSIZE], so only addresses
    // given in the XML set the flag; the flag is set here but never cleared.
    if (crc.HiAddr && crc.unCRC16LoAddr)
        crc.bOnChipCrc16 = 1;

    // Each PageLock checksum block is read through the same table.
    chip.PageLock.Enable = static_cast<BYTE>(ReadXmlDecimal(doc, {"PageLock", "Enable"}));
    ReadXmlFields(doc, {"PageLock", "Checksum1"}, chip.PageLock.Checksum1, kPageLockChecksumFields);
    ReadXmlFields(doc, {"PageLock", "Checksum2"}, chip.PageLock.Checksum2, kPageLockChecksumFields);
}

// ---- option menus ---------------------------------------------------------------------------------

BOOL ReadMenuTitles(CIcInfo& chip, CChipKeyFile& file, OptionMenuItem* pMenus)
{
    // Without a [MENU] key the load is refused. A first pass only counts the value lines, so that
    // titles are numbered only when there is more than one.
    if (!file.SeekKey("[MENU]"))
        return FALSE;
    std::string line;
    int nLines = 0;
    while (file.NextValue(line, CChipKeyFile::kLineBuffer, TRUE, TRUE))
        ++nLines;
    // Seeking the key again restarts the value lines for the copying pass.
    file.SeekKey("[MENU]");
    int k = 0;
    while (k < kOptionMenuMax && file.NextValue(line, CChipKeyFile::kLineBuffer, TRUE, TRUE)) {
        OptionMenuItem& menu = pMenus[k];
        // With three menus the second line "Clock" becomes "02. Clock"; a lone menu keeps its bare
        // line.
        const std::string title = nLines > 1 ? platform::Format("%02d. %s", k + 1, line.c_str()) : line;
        // A long title is cut so that its terminating zero still fits szTitle.
        const size_t n = std::min(title.size(), sizeof(menu.szTitle) - 1);
        std::memcpy(menu.szTitle, title.data(), n);
        menu.szTitle[n] = '\0';
        menu.nTitleLen = static_cast<int>(n);
        // These flags test the raw line, not the numbered title.
        if (line.find("ICE Mode") != std::string::npos)
            chip.bHasIceModeMenu = 1;
        else if (line.find("Address range of IAP") != std::string::npos)
            chip.bHasIapRangeMenu = 1;
        ++k;
    }
    // Lines past kOptionMenuMax are counted but not copied, and the log says how many there were.
    if (nLines > kOptionMenuMax && chip.GetSession())
        chip.GetSession()->LogChipData(platform::Format("[MENU]: %d menus, only %d kept\n", nLines, kOptionMenuMax));
    // The number of menus actually copied, which bounds the [FIRST] and [DIPSWITCH] reads.
    chip.nMenuCount = static_cast<DWORD>(k);
    return TRUE;
}

// The k-th [ITEM] line belongs to the k-th menu; lines past kOptionMenuMax are still read but
// ignored.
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
        // Unlike nTitleLen, nItemLen counts the terminating zero.
        menu.nItemLen = static_cast<int>(n + 1);
        const char sep[2] = {kChoiceSeparator, '\0'};
        // Choices are split from the stored text, so a cut line loses its trailing choices.
        for (const std::string& choice : SplitTokens(std::string(menu.szItem, n), sep))
            menu.Choices.Add(choice);
    }
}

// [FIRST] holds one character per menu, giving that menu's first choice. '1' to '9' give 1 to 9,
// and letters of either case give 10 upward, so 'B' or 'b' gives 11. Menu i+1's entry is
// FIRST[i+1]; any other character, '0' included, leaves the entry as it was.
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
    // Runs even without a [FIRST] key and stops at the first menu without a title. nMask starts at
    // -1, and ReadMenuSwitches overwrites it only for menus with a usable line.
    for (int k = 0; k < kOptionMenuMax && pMenus[k].szTitle[0]; ++k) {
        pMenus[k].nChoiceCount = pMenus[k].Choices.GetSize();
        pMenus[k].nMask = -1;
    }
}

// Line k maps menu k. Its hexadecimal tokens are the option byte index, the mask, then up to
// kOptionMenuValues values: "3 0C 00 04 08" gives byte 3, mask 0x0C and values 0, 4, 8.
void ReadMenuSwitches(CIcInfo& chip, CChipKeyFile& file, OptionMenuItem* pMenus)
{
    if (!file.SeekKey("[DIPSWITCH]"))
        return;
    std::string line;
    for (DWORD k = 0; file.NextValue(line, CChipKeyFile::kLineBuffer, FALSE); ++k) {
        if (k >= chip.nMenuCount)
            continue;
        const std::vector<std::string> tokens = SplitTokens(line, " \n");
        // A blank line or an "SW" heading line still uses up its index k, so the next line maps to
        // the next menu.
        if (tokens.empty() || strcasecmp(tokens[0].c_str(), "SW") == 0)
            continue;
        const DWORD dwIndex = ParseLeadingNumber(tokens[0].c_str(), 16);
        // A line without a mask, or whose byte index is not below kOptionBytes, is logged and
        // leaves the menu's mask at -1.
        if (tokens.size() < 2 || dwIndex >= kOptionBytes) {
            if (chip.GetSession())
                chip.GetSession()->LogChipData(
                    platform::Format("[DIPSWITCH] line %u refused: no mask or byte index beyond the option bytes\n",
                                     static_cast<unsigned>(k)));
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
// Each key is a row: the key, the form its value lines are read in, and the field they fill. Every
// key is looked for from the start of the file; the rows keep the order of the log lines they give.

// The last value line's number; one above dwMax (when set) is cut to it, and the log says so.
struct KeyNumber {
    // Member the number is stored in.
    DWORD CIcInfo::*field;
    // Base the value lines are parsed in.
    int nBase;
    // 0 means no cap.
    DWORD dwMax = 0;
};
// The last blank-separated token of the value lines.
struct KeyTokens {
    DWORD CIcInfo::*field;
    int nBase;
};
// Hexadecimal option bytes from byte 0 on.
struct KeyBytes {
    // Pointer to an option-byte array member, filled from byte 0 on.
    BYTE (CIcInfo::*field)[kOptionBytes];
};
// Three hexadecimal bytes, one to each word; a word keeps its value where the byte is unchanged.
struct KeyWordBytes {
    DWORD (CIcInfo::*field)[3];
};
// The low byte of a hexadecimal number.
struct KeyLowByte {
    BYTE CIcInfo::*field;
};
// A text of at most 63 characters; with bPlainName a text that is no plain file name empties the field.
struct KeyText {
    // Room for 63 characters and the terminator.
    char (CIcInfo::*field)[64];
    bool bPlainName = false;
};
// A key with a form of its own.
using KeyReader = void (*)(CIcInfo& chip, CChipSession& session, CChipKeyFile& file, const char* pszKey);

// std::visit on form picks the ReadKey overload that matches the row's kind.
struct DescriptionKey {
    const char* pszKey;
    std::variant<KeyNumber, KeyTokens, KeyBytes, KeyWordBytes, KeyLowByte, KeyText, KeyReader> form;
};

// A value above a non-zero dwMax is logged and replaced by dwMax.
void ReadKey(CIcInfo& chip, CChipSession& session, CChipKeyFile& file, const char* pszKey, const KeyNumber& form)
{
    DWORD& value = chip.*form.field;
    FindKeyNumber(&file, pszKey, &value, form.nBase);
    if (form.dwMax && value > form.dwMax) {
        session.LogChipData(
            platform::Format("%s %u cut to %d\n", pszKey, static_cast<unsigned>(value), static_cast<int>(form.dwMax)));
        value = form.dwMax;
    }
}

void ReadKey(CIcInfo& chip, CChipSession&, CChipKeyFile& file, const char* pszKey, const KeyTokens& form)
{
    FindKeyTokens(&file, pszKey, &(chip.*form.field), form.nBase);
}

void ReadKey(CIcInfo& chip, CChipSession&, CChipKeyFile& file, const char* pszKey, const KeyBytes& form)
{
    FindKeyBytes(&file, pszKey, chip.*form.field);
}

// Each byte is seeded with the low byte of its word. An unchanged byte therefore keeps the whole
// word, while a changed one replaces it: word 0x1234 read back as 0x34 stays 0x1234, but read as
// 0x56 becomes 0x56.
void ReadKey(CIcInfo& chip, CChipSession&, CChipKeyFile& file, const char* pszKey, const KeyWordBytes& form)
{
    DWORD* pWords = chip.*form.field;
    BYTE b[3] = {static_cast<BYTE>(pWords[0]), static_cast<BYTE>(pWords[1]), static_cast<BYTE>(pWords[2])};
    FindKeyBytes(&file, pszKey, b, 3);
    for (int i = 0; i < 3; ++i) {
        if (b[i] != static_cast<BYTE>(pWords[i]))
            pWords[i] = b[i];
    }
}

// The current byte seeds the number, and only its low byte is stored: 0x1FF stores 0xFF.
void ReadKey(CIcInfo& chip, CChipSession&, CChipKeyFile& file, const char* pszKey, const KeyLowByte& form)
{
    BYTE& field = chip.*form.field;
    DWORD v = field;
    FindKeyNumber(&file, pszKey, &v, 16);
    field = static_cast<BYTE>(v);
}

// With bPlainName the key is read into a copy seeded with the current text. An unchanged text is
// left alone. A changed text is kept only when it is a plain chip name; otherwise it is logged and
// the field is emptied rather than keeping its old value.
void ReadKey(CIcInfo& chip, CChipSession& session, CChipKeyFile& file, const char* pszKey, const KeyText& form)
{
    char* pszField = chip.*form.field;
    if (!form.bPlainName) {
        FindKeyString(&file, pszKey, pszField);
        return;
    }
    char szText[64];
    std::memcpy(szText, pszField, sizeof(szText));
    FindKeyString(&file, pszKey, szText);
    if (std::strcmp(szText, pszField) == 0)
        return;
    if (IsPlainChipName(szText)) {
        std::memcpy(pszField, szText, sizeof(szText));
    } else {
        session.LogChipData(platform::Format("%s \"%s\" refused: not a plain file name\n", pszKey, szText));
        pszField[0] = '\0';
    }
}

void ReadKey(CIcInfo& chip, CChipSession& session, CChipKeyFile& file, const char* pszKey, KeyReader pRead)
{
    pRead(chip, session, file, pszKey);
}

// Decimal tokens into the words of an array, as many as it holds.
template <size_t N>
void StoreDecimals(const std::vector<std::string>& tokens, DWORD (&values)[N])
{
    // Tokens beyond N are ignored, and words without a token keep their values.
    for (size_t i = 0; i < tokens.size() && i < N; ++i)
        values[i] = static_cast<DWORD>(ParseLeadingInt(tokens[i].c_str()));
}

// Retry flag, then download times; with the flag set the second value replaces [ICROM_DLTIME].
void ReadDownloadTimeRetry(CIcInfo& chip, CChipSession&, CChipKeyFile& file, const char* pszKey)
{
    std::vector<std::string> tokens;
    if (!FindKeyLine(&file, pszKey, tokens))
        return;
    StoreDecimals(tokens, chip.ICROM_DLTIME_RETRY);
    // "1 250" sets ICROM_DLTIME to 250, while "0 250" leaves it. This relies on the
    // [ICROM_DLTIME_RETRY] row following [ICROM_DLTIME] in kBracketKeyRows.
    if (tokens.size() >= 2 && chip.ICROM_DLTIME_RETRY[0] == 1)
        chip.ICROM_DLTIME = chip.ICROM_DLTIME_RETRY[1];
}

void ReadIapSizes(CIcInfo& chip, CChipSession&, CChipKeyFile& file, const char* pszKey)
{
    std::vector<std::string> tokens;
    if (!FindKeyLine(&file, pszKey, tokens))
        return;
    // Set whenever the key line is found, even if it holds no tokens.
    chip.bHasIapSize = 1;
    StoreDecimals(tokens, chip.IAP_SIZE);
}

// Pairs of hexadecimal start and end addresses.
void ReadExtraXram(CIcInfo& chip, CChipSession& session, CChipKeyFile& file, const char* pszKey)
{
    // Cleared on every load, even when the key is missing, so stale blocks never survive a reload.
    chip.XramPlusBlocks.RemoveAll();
    std::vector<std::string> tokens;
    if (!FindKeyLine(&file, pszKey, tokens))
        return;
    chip.bHasXramPlus = 1;
    // Tokens are taken in pairs, and an odd last token is ignored.
    for (size_t i = 0; i + 1 < tokens.size(); i += 2) {
        const DWORD dwStart = ParseLeadingNumber(tokens[i].c_str(), 16);
        const DWORD dwEnd = ParseLeadingNumber(tokens[i + 1].c_str(), 16);
        ExtraXramBlock block{};
        // Reversed ranges, ranges longer than block.data and ends past 0xFFFF are refused. For
        // example, 1000-10FF has length 256 and passes only when block.data holds more than 255
        // bytes.
        if (dwEnd < dwStart || dwEnd - dwStart >= sizeof(block.data) || dwEnd > 0xFFFF) {
            session.LogChipData(platform::Format("%s range %X-%X refused\n", pszKey, static_cast<unsigned>(dwStart),
                                                 static_cast<unsigned>(dwEnd)));
            continue;
        }
        block.start = dwStart;
        block.end = dwEnd;
        block.length = dwEnd - dwStart + 1;
        chip.XramPlusBlocks.Add(block);
    }
}

// Pairs of hexadecimal enable flag and value.
void ReadSetCtrlValues(CIcInfo& chip, CChipSession&, CChipKeyFile& file, const char* pszKey)
{
    std::vector<std::string> tokens;
    if (!FindKeyLine(&file, pszKey, tokens))
        return;
    // Token i fills item i/2: even tokens are enable flags and odd ones are values. So "1 3C 0 7"
    // gives item 0 enabled with 0x3C and item 1 disabled with 7.
    for (size_t i = 0; i < tokens.size() && i < 2 * std::size(chip.SETCTRL_VALUE); ++i) {
        const DWORD v = ParseLeadingNumber(tokens[i].c_str(), 16);
        SetCtrlItem& item = chip.SETCTRL_VALUE[i / 2];
        if (i % 2 == 0)
            item.bEnable = v ? 1 : 0;
        else
            item.dwValue = v;
    }
}

// Flag, then the unit, both decimal.
void ReadWriteWord(CIcInfo& chip, CChipSession&, CChipKeyFile& file, const char* pszKey)
{
    std::vector<std::string> tokens;
    if (!FindKeyLine(&file, pszKey, tokens))
        return;
    if (tokens.size() >= 1)
        chip.bWriteWord = ParseLeadingInt(tokens[0].c_str()) ? 1 : 0;
    if (tokens.size() >= 2)
        chip.nWriteWordUnit = static_cast<DWORD>(ParseLeadingInt(tokens[1].c_str()));
}

// Value lines of a hexadecimal count (at most 255) and that many SFR addresses; the last line wins.
void ReadCantEditSfr(CIcInfo& chip, CChipSession&, CChipKeyFile& file, const char* pszKey)
{
    // Each value line overwrites the count. The array gets n+1 entries of 0xFF, and missing
    // address tokens stay 0xFF: "2 81 82" gives a count of 2 and 0x81, 0x82, 0xFF. A line whose
    // count is 0 sets the count to 0 but leaves the earlier addresses.
    if (!file.SeekKey(pszKey))
        return;
    std::string line;
    while (file.NextValue(line)) {
        const std::vector<std::string> tokens = SplitTokens(line, " \n");
        if (tokens.empty())
            continue;
        // Capped so the count fits its byte field.
        const DWORD n = std::min<DWORD>(ParseLeadingNumber(tokens[0].c_str(), 16), 0xFF);
        chip.CANTEDIT_SFR_NUM = static_cast<BYTE>(n);
        if (n == 0)
            continue;
        chip.CANTEDIT_SFR.assign(n + 1, 0xFF);
        for (size_t i = 1; i < tokens.size() && i <= n; ++i)
            chip.CANTEDIT_SFR[i - 1] = static_cast<BYTE>(ParseLeadingNumber(tokens[i].c_str(), 16));
    }
}

// [ICROM_DLTIME_RETRY] must stay after [ICROM_DLTIME], because it can override that value.
const DescriptionKey kBracketKeyRows[] = {
    {"[OPT_SADDR]", KeyNumber{&CIcInfo::OPT_SADDR, 16}},
    {"[CODE_END]", KeyNumber{&CIcInfo::unCodeEndAddr, 16}},
    {"[OPT_SIZE]", KeyNumber{&CIcInfo::OPT_SIZE, 16, kOptionBytes}},
    {"[W_IRCF]", KeyNumber{&CIcInfo::W_IRCF, 16}},
    {"[W_APNOTE]", KeyNumber{&CIcInfo::W_APNOTE, 16}},
    {"[W_ICENOTE]", KeyNumber{&CIcInfo::W_ICENOTE, 16}},
    {"[IAPADDR]", KeyNumber{&CIcInfo::IAPADDR, 16}},  // 255 until a description gives it
    {"[OPT_SIZE_FORCE]", KeyNumber{&CIcInfo::OPT_SIZE_FORCE, 16}},
    {"[W_LVR]", KeyWordBytes{&CIcInfo::W_LVR}},
    {"[W_LKMOVC]", KeyWordBytes{&CIcInfo::W_LKMOVC}},

    {"[ICROM_TYPE]", KeyTokens{&CIcInfo::unICROM_TYPE, 16}},
    {"[ICROM_DLTIME]", KeyTokens{&CIcInfo::ICROM_DLTIME, 10}},
    {"[ICROM_DLTIME_RETRY]", &ReadDownloadTimeRetry},
    {"[ICROM_BUSY]", KeyNumber{&CIcInfo::ICROM_BUSY, 10}},
    {"[ICROM_IIC2]", KeyNumber{&CIcInfo::ICROM_IIC2, 10}},

    {"[OPT_MASK_O]", KeyBytes{&CIcInfo::OPT_MASK_O}},
    {"[OPT_MASK_A]", KeyBytes{&CIcInfo::OPT_MASK_A}},
    {"[OPT_HEX_O]", KeyBytes{&CIcInfo::OPT_HEX_O}},
    {"[OPT_HEX_A]", KeyBytes{&CIcInfo::OPT_HEX_A}},
    {"[OPT_ICE_O]", KeyBytes{&CIcInfo::OPT_ICE_O}},
    {"[OPT_ICE_A]", KeyBytes{&CIcInfo::OPT_ICE_A}},
    {"[OPT_CKS_O]", KeyBytes{&CIcInfo::OPT_CKS_O}},
    {"[OPT_CKS_A]", KeyBytes{&CIcInfo::OPT_CKS_A}},

    {"[SADDR_ICE]", KeyNumber{&CIcInfo::SADDR_ICE, 16}},
    {"[EADDR_ICE]", KeyNumber{&CIcInfo::EADDR_ICE, 16}},
    {"[OPT_ICE]", KeyBytes{&CIcInfo::OPT_ICE}},
    {"[FLASHSIZE]", KeyNumber{&CIcInfo::unFlashSize, 16}},
    {"[ERASERSIZE]", KeyNumber{&CIcInfo::ERASERSIZE, 10}},
    {"[EEPROM_ADDR]", KeyNumber{&CIcInfo::EEPROM_ADDR, 16}},
    {"[EEPROM_SIZE]", KeyNumber{&CIcInfo::EEPROM_SIZE, 10}},
    {"[CHIP_ID]", KeyNumber{&CIcInfo::CHIP_ID, 16}},

    {"[XRAM_SADDR]", KeyNumber{&CIcInfo::XRAM_SADDR, 16}},
    {"[XRAM_SIZE]", KeyNumber{&CIcInfo::XRAM_SIZE, 16}},
    {"[INFO_SIZE]", KeyNumber{&CIcInfo::INFO_SIZE, 16}},
    {"[INFO_SADDR]", KeyNumber{&CIcInfo::INFO_SADDR, 16}},
    {"[LCD_ADDR]", KeyNumber{&CIcInfo::LCD_ADDR, 16}},
    {"[LCD_ADDR1]", KeyNumber{&CIcInfo::LCD_ADDR1, 16}},
    {"[LCD_SIZE]", KeyNumber{&CIcInfo::LCD_SIZE, 16}},
    {"[XRAM_SADDR_PLUS]", &ReadExtraXram},
    {"[SETCTRL_VALUE]", &ReadSetCtrlValues},
    {"[WRITE_WORD]", &ReadWriteWord},
    {"[LCD_SEG]", KeyLowByte{&CIcInfo::LCD_SEG}},
    {"[LCD_COM]", KeyLowByte{&CIcInfo::LCD_COM}},
    {"[LCD_ON]", KeyLowByte{&CIcInfo::LCD_ON}},
    {"[LCD_TYPE]", KeyLowByte{&CIcInfo::LCD_TYPE}},

    {"[VECTOR]", KeyNumber{&CIcInfo::VECTOR, 16}},
    {"[VECTOR_SIZE]", KeyNumber{&CIcInfo::VECTOR_SIZE, 16}},
    {"[ISPVECTOR]", KeyNumber{&CIcInfo::ISPVECTOR, 16}},
    {"[ISPVECTOR_SIZE]", KeyNumber{&CIcInfo::ISPVECTOR_SIZE, 16}},
    {"[CANTEDIT_SFR]", &ReadCantEditSfr},

    {"[FILE_ID]", KeyText{&CIcInfo::FILE_ID, true}},
    {"[ICE_NAME]", KeyText{&CIcInfo::ICE_NAME}},
    {"[IAP_SIZE]", &ReadIapSizes},
    {"[IC_DPTR]", KeyNumber{&CIcInfo::IC_DPTR, 16}},

    {"[IIC_PIN_1]", KeyText{&CIcInfo::IIC_PIN_1}},
    {"[IIC_PIN_2]", KeyText{&CIcInfo::IIC_PIN_2}},
    {"[ICE_MSG_NO_PWRSAV]", KeyNumber{&CIcInfo::ICE_MSG_NO_PWRSAV, 16}},
    {"[VOL_SUGGEST_1]", KeyText{&CIcInfo::VOL_SUGGEST_1}},
    {"[VOL_SUGGEST_2]", KeyText{&CIcInfo::VOL_SUGGEST_2}},
    {"[EN_IAPWE]", KeyNumber{&CIcInfo::EN_IAPWE, 16}},

    {"[ChkSum_SKIP]", KeyNumber{&CIcInfo::ChkSum_SKIP, 16}},
    {"[ChkSum_SKIP_NUM]", KeyNumber{&CIcInfo::ChkSum_SKIP_NUM, 16}},
    {"[ChkSum_SKIP_IAP]", KeyNumber{&CIcInfo::ChkSum_SKIP_IAP, 16}},
    {"[ChkSum_SKIP_NUM_IAP]", KeyNumber{&CIcInfo::ChkSum_SKIP_NUM_IAP, 16}},
    {"[ICWriteByteDelayTime]", KeyNumber{&CIcInfo::ICWriteByteDelayTime, 10}},
};

// What follows from several keys once all are read.
void DeriveKeyValues(CIcInfo& chip)
{
    // Uses IAPADDR unless it still holds 255, the value LoadChipDescription sets before reading.
    // Otherwise it uses OPT_SIZE_FORCE when non-zero, else OPT_SIZE: with IAPADDR 255,
    // OPT_SIZE_FORCE 0 and OPT_SIZE 0x20, the index is 0x20.
    chip.IapOptionIndex =
        chip.IAPADDR != 255 ? chip.IAPADDR : (chip.OPT_SIZE_FORCE > 0 ? chip.OPT_SIZE_FORCE : chip.OPT_SIZE);
    // Missing CRC addresses are placed near the end of flash: a [FLASHSIZE] of 0x4000 gives low
    // 0x3FF6 and high 0x3FF7.
    if (chip.OnChipCRC16.unCRC16LoAddr == 0)
        chip.OnChipCRC16.unCRC16LoAddr = chip.unFlashSize - 10;
    if (chip.OnChipCRC16.HiAddr == 0)
        chip.OnChipCRC16.HiAddr = chip.unFlashSize - 9;
    chip.bHasXram = (chip.XRAM_SADDR && chip.XRAM_SIZE) ? 1 : 0;
    // The flag is set here but not cleared.
    if (chip.ChkSum_SKIP)
        chip.bChkSumSkip = 1;
}

void ReadDescriptionKeys(CIcInfo& chip, CChipSession& session, CChipKeyFile& file)
{
    for (const DescriptionKey& key : kBracketKeyRows)
        std::visit([&](const auto& form) { ReadKey(chip, session, file, key.pszKey, form); }, key.form);
    // Runs only after every row is read, because the derived values combine several keys.
    DeriveKeyValues(chip);
}

// Code and XDATA addresses lie in the 8051's 64 KB spaces the driver's images cover, and the
// information block has 128 bytes; a description that says otherwise is refused.
BOOL CheckChipAddresses(const CIcInfo& chip, CChipSession& session)
{
    // Each check compares one past the last byte a value reaches against its limit. Sums use
    // unsigned long long so start plus size cannot wrap: [VECTOR] 0xFFF0 with size 0x20 reaches
    // 0x10010 and is refused, while [CODE_END] 0xFFFF reaches exactly 0x10000 and passes.
    constexpr unsigned long long kSpace = 0x10000;
    const struct {
        const char* key;
        unsigned long long end;  // one past the last byte the value reaches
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
        // The first failing check is logged and ends the check.
        if (c.end > c.limit) {
            session.LogChipData(
                platform::Format("chip description refused: %s reaches beyond 0x%llX\n", c.key, c.limit));
            return FALSE;
        }
    }
    return TRUE;
}

}  // namespace

int LoadChipDescription(CIcInfo& chip, const std::string& strPath)
{
    // Menu state and IAPADDR are reset before anything can fail, so even an empty-path or refused
    // load leaves them reset.
    chip.AllocOptionMenus();
    chip.nMenuCount = 0;
    chip.bHasIceModeMenu = 0;
    chip.bHasIapRangeMenu = 0;
    // 255 marks IAPADDR as not given; DeriveKeyValues tests for it.
    chip.IAPADDR = 255;
    CChipSession* pSession = chip.GetSession();
    // An empty path or a missing session returns 0 without writing to the log.
    if (strPath.empty() || !pSession)
        return 0;
    CChipSession& session = *pSession;

    const std::string strFile = platform::ToNativePath(strPath);
    // The caller's box names the file only; the log says what is wrong with it.
    auto refuse = [&](const char* pszWhy) {
        session.LogChipData(platform::Format("chip description %s refused: %s\n", strFile.c_str(), pszWhy));
        return 0;
    };
    // copy stays in scope through both the XML and the text read of strRead.
    CChipPlainCopy copy;
    std::string strRead = strFile;
    if (session.m_Custom.bNameChange) {
        if (!DecipherChipFile(session, strFile, copy))
            return refuse("it does not decipher");
        strRead = copy.Path();
    }

    COptionMenuLock lock(chip);
    // pMenus is taken through the lock and used only while the lock is in scope.
    OptionMenuItem* pMenus = lock.Get();
    // When the XML cannot be loaded, the description is refused before any XML field is read.
    if (chip.m_Document.Load(strRead) != 0)
        return refuse("missing, empty or not well-formed XML");
    ReadDescriptionXml(chip, session);

    CChipKeyFile file;
    if (!file.Open(strRead)) {
        // Empties the first menu title; the title loops stop at the first empty title.
        pMenus[0].szTitle[0] = '\0';
        return refuse("it cannot be read");
    }
    // A missing [MENU] key refuses the load, but the XML fields already read stay filled.
    if (!ReadMenuTitles(chip, file, pMenus))
        return refuse("no [MENU] key line");
    ReadMenuItems(file, pMenus);
    ReadFirstChoices(chip, file, pMenus);
    ReadMenuSwitches(chip, file, pMenus);
    ReadDescriptionKeys(chip, session, file);
    // Runs after the keys, because [ICROM_TYPE] is one of them.
    chip.SetRomType(chip.unICROM_TYPE);
    // A failed address check returns 0, but every field read so far stays filled.
    return CheckChipAddresses(chip, session) ? 1 : 0;
}

// Unlike LoadChipDescription, this tries deciphering whatever bNameChange says and falls back to
// the file itself when that fails. TRUE only means the file opened, whether or not the key was
// found.
BOOL FindKeyStringInFile(const CChipSession& session, const std::string& strPath, const char* pszKey, char* pszText64)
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

// A missing APNote element clears Enable and leaves the other note fields as they were.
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
    // The name is checked before it is joined to the folder path.
    if (!IsPlainChipName(strName))
        return FALSE;
    const std::string strPath = platform::JoinPath(strFolder, strName + ".ozd");
    CChipPlainCopy copy;
    std::string strRead = strPath;
    if (bDecipher) {
        // A deciphering failure goes only to the log.
        if (!DecipherChipFile(session, strPath, copy)) {
            session.LogChipData(platform::Format("cannot decipher %s\n", strPath.c_str()));
            return FALSE;
        }
        strRead = copy.Path();
    }
    CXmlDocument doc;
    // An XML load failure is shown to the user and names the original path, not the plain copy;
    // Note stays untouched.
    if (doc.Load(strRead) != 0) {
        session.ShowChipMessage(platform::Format("Load ozd file failed!\n%s", strPath.c_str()));
        return FALSE;
    }
    ReadApNote(Note, doc);
    return TRUE;
}
