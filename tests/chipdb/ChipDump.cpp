/*
 * Renders a loaded chip object, one session flag and the load log as text, one "name = value" line
 * per field, so that a golden test can compare a whole load against a checked-in file. CDumpWriter
 * collects the lines, and its Field overloads choose the format from each member's type. List
 * types expand into a count line plus one block per element through Element. The DUMP_FIELD macro
 * labels each line with the member's source name and a nesting prefix. DumpChip calls the group
 * writers in a fixed order, and that order fixes the line order of every golden file.
 */
#include "ChipDump.h"

#include "platform/Format.h"

#include <cstring>

namespace {

// Double-quotes the text and escapes it so each value stays on one line. A quote or backslash gets
// a backslash in front, and any byte below 0x20 or from 0x7F up becomes \xNN. For example, a
// newline becomes \x0A and the byte 0xE9 becomes \xE9.
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char ch : text) {
        // The conversion to unsigned char makes bytes above 0x7F compare as large values rather
        // than negative ones.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\')
            out += std::string("\\") + ch;
        else if (c < 0x20 || c >= 0x7F)
            out += platform::Format("\\x%02X", c);
        else
            out += ch;
    }
    return out + "\"";
}

// BYTE values print as two upper-case hex digits (0x0A), DWORD values as hex without padding
// (0x7A1020) and int values in decimal. The overload that a member's type picks decides which
// format is used.
std::string Number(BYTE v) { return platform::Format("0x%02X", v); }
std::string Number(DWORD v) { return platform::Format("0x%X", static_cast<unsigned>(v)); }
std::string Number(int v) { return platform::Format("%d", v); }

class CDumpWriter {
public:
    // Every line has the form "name = value" and ends with a newline. Lines are only appended, so
    // the text follows call order.
    void Line(const std::string& name, const std::string& value) { m_strText += name + " = " + value + "\n"; }

    void Field(const std::string& name, BYTE v) { Line(name, Number(v)); }
    void Field(const std::string& name, DWORD v) { Line(name, Number(v)); }
    void Field(const std::string& name, int v) { Line(name, Number(v)); }
    void Field(const std::string& name, const std::string& v) { Line(name, Quoted(v)); }
    // A char array is printed as text. strnlen stops at the first NUL or at N, so a field filled
    // to its last byte still prints N characters and nothing past the array. For char arrays this
    // more specialised template wins over the generic array template below.
    template <size_t N>
    void Field(const std::string& name, const char (&text)[N])
    {
        Line(name, Quoted(std::string(text, strnlen(text, N))));
    }
    // Any other fixed array prints its numbers on one line through Numbers, so T needs a Number
    // overload.
    template <class T, size_t N>
    void Field(const std::string& name, const T (&values)[N])
    {
        Line(name, Numbers(values, N));
    }
    void Field(const std::string& name, const std::vector<BYTE>& values)
    {
        // An empty vector prints "(empty)", which keeps it distinct from an array trimmed to
        // nothing.
        Line(name, values.empty() ? "(empty)" : Numbers(values.data(), values.size()));
    }
    template <class T>
    void Field(const std::string& name, const CSafeVector<T>& list)
    {
        // A list prints name.count and then each element under name[i]. For example, a two-node
        // list named Nodes gives "Nodes.count = 2", then the lines of Nodes[0] and Nodes[1].
        Line(name + ".count", Number(list.GetSize()));
        for (int i = 0; i < list.GetSize(); ++i)
            Element(platform::Format("%s[%d]", name.c_str(), i), *list.GetPointerAt(i));
    }

    // Element handles one list entry: ints and strings print as a single line, and records print
    // each member under the indexed prefix.
    void Element(const std::string& name, int v) { Field(name, v); }
    void Element(const std::string& name, const std::string& v) { Field(name, v); }
    void Element(const std::string& name, const OptionNodeItem& node);
    void Element(const std::string& name, const ForceChipItem& item);
    void Element(const std::string& name, const ExtraXramBlock& block);
    void Element(const std::string& name, const ExternNameItem& item) { Field(name + ".strName", item.strName); }
    void Element(const std::string& name, const ChipListItem& item);

    const std::string& Text() const { return m_strText; }

private:
    // Up to eight elements all stand; a longer array stops at its last non-zero element.
    template <class T>
    static std::string Numbers(const T* pValues, size_t n)
    {
        // For example, ten BYTE values 1, 2 and eight zeros print as "0x01 0x02 (+8 zero)", and an
        // all-zero array of 16 prints "(+16 zero)" with no leading space. Eight zeros print in
        // full, because trimming starts only above eight elements.
        size_t nShown = n;
        if (n > 8) {
            while (nShown > 0 && pValues[nShown - 1] == 0)
                --nShown;
        }
        std::string out;
        for (size_t i = 0; i < nShown; ++i)
            out += (i ? " " : "") + Number(pValues[i]);
        if (nShown < n)
            out += platform::Format("%s(+%d zero)", nShown ? " " : "", static_cast<int>(n - nShown));
        return out;
    }

    std::string m_strText;
};

// #field turns the member name into the label, so renaming a member changes its dump lines and
// means rewriting the golden files. The member's type picks the Field overload.
#define DUMP_FIELD(writer, prefix, object, field) (writer).Field(std::string(prefix) + #field, (object).field)

void CDumpWriter::Element(const std::string& name, const OptionNodeItem& node)
{
    // Each member is printed under the element's name plus a dot, e.g. "Nodes[0].Name".
    const std::string p = name + ".";
    DUMP_FIELD(*this, p, node, Name);
    DUMP_FIELD(*this, p, node, Description);
    DUMP_FIELD(*this, p, node, Location);
    DUMP_FIELD(*this, p, node, StartBit);
    DUMP_FIELD(*this, p, node, Length);
    DUMP_FIELD(*this, p, node, Enable);
    DUMP_FIELD(*this, p, node, Enable_Value);
    DUMP_FIELD(*this, p, node, Disable_Value);
    DUMP_FIELD(*this, p, node, Disable_Value2);
    DUMP_FIELD(*this, p, node, enable);
    DUMP_FIELD(*this, p, node, OPT_ICE2);
}

void CDumpWriter::Element(const std::string& name, const ForceChipItem& item)
{
    const std::string p = name + ".";
    DUMP_FIELD(*this, p, item, ID);
    DUMP_FIELD(*this, p, item, UseNewVerBoard);
    DUMP_FIELD(*this, p, item, strName);
}

void CDumpWriter::Element(const std::string& name, const ExtraXramBlock& block)
{
    const std::string p = name + ".";
    DUMP_FIELD(*this, p, block, start);
    DUMP_FIELD(*this, p, block, end);
    DUMP_FIELD(*this, p, block, length);
    DUMP_FIELD(*this, p, block, data);
}

void DumpApNote(CDumpWriter& d, const std::string& p, const ApNoteItem& note)
{
    DUMP_FIELD(d, p, note, Enable);
    DUMP_FIELD(d, p, note, SystemFrequency);
    DUMP_FIELD(d, p, note, DebugMode);
    DUMP_FIELD(d, p, note, DownloadMode);
    DUMP_FIELD(d, p, note, IICPin);
    DUMP_FIELD(d, p, note, VoltageSuggestion);
    DUMP_FIELD(d, p, note, EnableIAPWE);
    DUMP_FIELD(d, p, note, PWRSAVE);
}

void CDumpWriter::Element(const std::string& name, const ChipListItem& item)
{
    const std::string p = name + ".";
    DUMP_FIELD(*this, p, item, Enable);
    DUMP_FIELD(*this, p, item, MapNum);
    DUMP_FIELD(*this, p, item, strName);
    DUMP_FIELD(*this, p, item, OriginalID);
    DUMP_FIELD(*this, p, item, IsExist);
    DUMP_FIELD(*this, p, item, Default);
    DUMP_FIELD(*this, p, item, DebugIDs);
    DUMP_FIELD(*this, p, item, SpecialMsgIDs);
    DUMP_FIELD(*this, p, item, OthersIDs);
    DUMP_FIELD(*this, p, item, BypassIDs);
    DUMP_FIELD(*this, p, item, UseDefault);
    DUMP_FIELD(*this, p, item, ForceCheckFullID);
    DUMP_FIELD(*this, p, item, IDByte0AndValue);
    DUMP_FIELD(*this, p, item, FinalAnd);
    DUMP_FIELD(*this, p, item, DebugRules);
    DUMP_FIELD(*this, p, item, DownloadRules);
    DUMP_FIELD(*this, p, item, strUnmatchedDebug);
    DUMP_FIELD(*this, p, item, strUnmatchedDownload);
    DUMP_FIELD(*this, p, item, nUnmatchedEnable);
    DUMP_FIELD(*this, p, item, IDErrSpecialMsgType);
    DUMP_FIELD(*this, p, item, EvBoard);
    // The nested note record shares the entry's prefix, extended with "Note.".
    DumpApNote(*this, p + "Note.", item.Note);
    DUMP_FIELD(*this, p, item, ExternNames);
}

void DumpOptionMenus(CDumpWriter& d, CIcInfo& chip)
{
    // The chip is taken non-const because COptionMenuLock is built from it. The lock is held over
    // the whole walk through the records, and a null block prints "menus = (none)".
    COptionMenuLock lock(chip);
    const OptionMenuItem* pMenus = lock.Get();
    if (!pMenus) {
        d.Line("menus", "(none)");
        return;
    }
    // A slot is skipped only when its texts and values equal those of a default record and its
    // lengths, choice count, mask, byte index and choices are all zero. Skipped slots keep their
    // numbers, so used slots 0 and 3 print as menu[0] and menu[3].
    const OptionMenuItem empty;
    for (int k = 0; k < kOptionMenuBlock; ++k) {
        const OptionMenuItem& m = pMenus[k];
        if (std::memcmp(m.szTitle, empty.szTitle, sizeof m.szTitle) == 0 &&
            std::memcmp(m.szItem, empty.szItem, sizeof m.szItem) == 0 && m.nTitleLen == 0 && m.nItemLen == 0 &&
            m.nChoiceCount == 0 && m.nMask == 0 && m.nByteIndex == 0 &&
            std::memcmp(m.nValue, empty.nValue, sizeof m.nValue) == 0 && m.Choices.GetSize() == 0)
            continue;
        const std::string p = platform::Format("menu[%d].", k);
        DUMP_FIELD(d, p, m, szTitle);
        DUMP_FIELD(d, p, m, nTitleLen);
        DUMP_FIELD(d, p, m, szItem);
        DUMP_FIELD(d, p, m, nItemLen);
        DUMP_FIELD(d, p, m, nChoiceCount);
        DUMP_FIELD(d, p, m, nMask);
        DUMP_FIELD(d, p, m, nByteIndex);
        DUMP_FIELD(d, p, m, nValue);
        DUMP_FIELD(d, p, m, Choices);
    }
}

void DumpSystemConfig(CDumpWriter& d, const SystemConfigRecord& s)
{
    // The system flags come first, then the option nodes as a counted list.
    const std::string p = "SystemConfig.";
    DUMP_FIELD(d, p, s, WDTForceDisable);
    DUMP_FIELD(d, p, s, newIC);
    DUMP_FIELD(d, p, s, ShowFRCFForTest);
    DUMP_FIELD(d, p, s, FinalWriteOneByte);
    DUMP_FIELD(d, p, s, ShowATKDisable);
    DUMP_FIELD(d, p, s, IsChangeCheckSum);
    DUMP_FIELD(d, p, s, IsChangeFlash);
    DUMP_FIELD(d, p, s, ICEMode4WireForceDisable);
    DUMP_FIELD(d, p, s, ICEMode5WireForceDisable);
    DUMP_FIELD(d, p, s, DisableOverwriteFIRC);
    DUMP_FIELD(d, p, s, ForceleOverwriteFIRC);
    DUMP_FIELD(d, p, s, SkipLVRWarning);
    DUMP_FIELD(d, p, s, NoUseWDT);
    DUMP_FIELD(d, p, s, PREADForceDisable);
    DUMP_FIELD(d, p, s, FRCPSCForceDisable);
    DUMP_FIELD(d, p, s, Nodes);
}

// The two PageLock checksums share this writer with different prefixes.
void DumpChecksum(CDumpWriter& d, const std::string& p, const PageLockChecksum& sum)
{
    DUMP_FIELD(d, p, sum, Start);
    DUMP_FIELD(d, p, sum, End);
    DUMP_FIELD(d, p, sum, CodeErrStart);
    DUMP_FIELD(d, p, sum, CodeErrEnd);
    DUMP_FIELD(d, p, sum, CodeEnd);
}

void DumpSmallRecords(CDumpWriter& d, const CIcInfo& c)
{
    const OnChipCrc16Record& crc = c.OnChipCRC16;
    DUMP_FIELD(d, "OnChipCRC16.", crc, EnableDebug);
    DUMP_FIELD(d, "OnChipCRC16.", crc, unCRC16StartAddr);
    DUMP_FIELD(d, "OnChipCRC16.", crc, HiAddr);
    DUMP_FIELD(d, "OnChipCRC16.", crc, unCRC16LoAddr);
    DUMP_FIELD(d, "OnChipCRC16.", crc, bOnChipCrc16);
    DUMP_FIELD(d, "OnChipCRC16.", crc, Write2InfoRom);
    // These chip-level flags print without a prefix, between the CRC record and the message
    // record.
    DUMP_FIELD(d, "", c, DownloadOnlyWriter);
    DUMP_FIELD(d, "", c, ICWriteByteDelayTime);
    DUMP_FIELD(d, "", c, CRC16EnableMsgSkip);
    DUMP_FIELD(d, "", c, bHasIapSize);
    DUMP_FIELD(d, "", c, IAP_SIZE);
    DUMP_FIELD(d, "Message.", c.Message, Enable);
    DUMP_FIELD(d, "Message.", c.Message, ChipGroup);
    DUMP_FIELD(d, "Message.", c.Message, Frequency);
    DUMP_FIELD(d, "Message.", c.Message, CodeRange);
    DUMP_FIELD(d, "Message.", c.Message, IIC_PIN);
    DUMP_FIELD(d, "PageLock.", c.PageLock, Enable);
    DumpChecksum(d, "PageLock.Checksum1.", c.PageLock.Checksum1);
    DumpChecksum(d, "PageLock.Checksum2.", c.PageLock.Checksum2);
}

void DumpChipList(CDumpWriter& d, const CIcInfo& c)
{
    // ChipList prints as a counted list. SelectedChip goes straight to Element, so it has no count
    // line. IdMaps.count is the number of outer entries, and each inner pair then prints under
    // IdMaps[family][kind].
    DUMP_FIELD(d, "", c, ChipList);
    d.Element("SelectedChip", c.SelectedChip);
    d.Line("IdMaps.count", Number(static_cast<int>(c.IdMaps.size())));
    for (const auto& [family, kinds] : c.IdMaps) {
        for (const auto& [kind, group] : kinds) {
            const std::string p = "IdMaps[" + family + "][" + kind + "].";
            DUMP_FIELD(d, p, group, strKind);
            DUMP_FIELD(d, p, group, strTag);
            DUMP_FIELD(d, p, group, Items);
        }
    }
}

// The fields up to the option masks, in their declared order.
void DumpFirstFields(CDumpWriter& d, const CIcInfo& c)
{
    DUMP_FIELD(d, "", c, IceOptByte0);
    DUMP_FIELD(d, "", c, IceOptByte1);
    DUMP_FIELD(d, "", c, IceOptFlag0);
    DUMP_FIELD(d, "", c, IceDelayFlag);
    DUMP_FIELD(d, "", c, bWriteWord);
    DUMP_FIELD(d, "", c, nWriteWordUnit);
    DUMP_FIELD(d, "", c, bDelayMode);
    DUMP_FIELD(d, "", c, bHasIceModeMenu);
    DUMP_FIELD(d, "", c, bHasIapRangeMenu);
    // m_Document: the description's XML, which the fields below were read from.
    DUMP_FIELD(d, "", c, szChipName);
    DUMP_FIELD(d, "", c, szSecondName);
    DUMP_FIELD(d, "", c, CHIP_ID);
    DUMP_FIELD(d, "", c, OPT_SADDR);
    DUMP_FIELD(d, "", c, IapOptionIndex);
    DUMP_FIELD(d, "", c, OPT_SIZE);
    DUMP_FIELD(d, "", c, OPT_SIZE_FORCE);
    DUMP_FIELD(d, "", c, W_IRCF);
    DUMP_FIELD(d, "", c, W_LVR);
    DUMP_FIELD(d, "", c, W_APNOTE);
    DUMP_FIELD(d, "", c, W_ICENOTE);
    DUMP_FIELD(d, "", c, W_LKMOVC);
    DUMP_FIELD(d, "", c, IAPADDR);
    DUMP_FIELD(d, "", c, unFlashSize);
    DUMP_FIELD(d, "", c, ERASERSIZE);
    DUMP_FIELD(d, "", c, SADDR_ICE);
    DUMP_FIELD(d, "", c, EADDR_ICE);
    DUMP_FIELD(d, "", c, OPT_ICE);
    DUMP_FIELD(d, "", c, dwReserved);
    DUMP_FIELD(d, "", c, EEPROM_ADDR);
    DUMP_FIELD(d, "", c, EEPROM_SIZE);
    DUMP_FIELD(d, "", c, SYSCFG);
    DUMP_FIELD(d, "", c, FIRST);
}

void DumpAddressFields(CDumpWriter& d, const CIcInfo& c)
{
    // Continues after FIRST, from the option masks through unCodeEndAddr.
    DUMP_FIELD(d, "", c, OPT_MASK_O);
    DUMP_FIELD(d, "", c, OPT_MASK_A);
    DUMP_FIELD(d, "", c, OPT_HEX_O);
    DUMP_FIELD(d, "", c, OPT_HEX_A);
    DUMP_FIELD(d, "", c, OPT_ICE_O);
    DUMP_FIELD(d, "", c, OPT_ICE_A);
    DUMP_FIELD(d, "", c, OPT_CKS_O);
    DUMP_FIELD(d, "", c, OPT_CKS_A);
    DUMP_FIELD(d, "", c, XRAM_SADDR);
    DUMP_FIELD(d, "", c, XRAM_SIZE);
    DUMP_FIELD(d, "", c, LCD_ADDR);
    DUMP_FIELD(d, "", c, LCD_SIZE);
    DUMP_FIELD(d, "", c, LCD_SEG);
    DUMP_FIELD(d, "", c, LCD_COM);
    DUMP_FIELD(d, "", c, LCD_ADDR1);
    DUMP_FIELD(d, "", c, LCD_ON);
    DUMP_FIELD(d, "", c, LCD_TYPE);
    DUMP_FIELD(d, "", c, VECTOR);
    DUMP_FIELD(d, "", c, VECTOR_SIZE);
    DUMP_FIELD(d, "", c, ISPVECTOR);
    DUMP_FIELD(d, "", c, ISPVECTOR_SIZE);
    DUMP_FIELD(d, "", c, CANTEDIT_SFR_NUM);
    DUMP_FIELD(d, "", c, CANTEDIT_SFR);
    DUMP_FIELD(d, "", c, FILE_ID);
    DUMP_FIELD(d, "", c, m_OptionTexts);
    DUMP_FIELD(d, "", c, unICROM_TYPE);
    DUMP_FIELD(d, "", c, ICROM_DLTIME);
    DUMP_FIELD(d, "", c, ICROM_BUSY);
    DUMP_FIELD(d, "", c, ICROM_IIC2);
    DUMP_FIELD(d, "", c, IC_DPTR);
    DUMP_FIELD(d, "", c, ICE_NAME);
    DUMP_FIELD(d, "", c, INFO_SADDR);
    DUMP_FIELD(d, "", c, INFO_SIZE);
    DUMP_FIELD(d, "", c, szReserved);
    DUMP_FIELD(d, "", c, unCodeEndAddr);
}

void DumpLaterFields(CDumpWriter& d, const CIcInfo& c)
{
    DUMP_FIELD(d, "", c, IIC_PIN_1);
    DUMP_FIELD(d, "", c, IIC_PIN_2);
    DUMP_FIELD(d, "", c, ICE_MSG_NO_PWRSAV);
    DUMP_FIELD(d, "", c, VOL_SUGGEST_1);
    DUMP_FIELD(d, "", c, VOL_SUGGEST_2);
    DUMP_FIELD(d, "", c, EN_IAPWE);
    DUMP_FIELD(d, "", c, bChkSumSkip);
    DUMP_FIELD(d, "", c, ChkSum_SKIP_IAP);
    DUMP_FIELD(d, "", c, ChkSum_SKIP_NUM_IAP);
    DUMP_FIELD(d, "", c, ChkSum_SKIP);
    DUMP_FIELD(d, "", c, ChkSum_SKIP_NUM);
    DUMP_FIELD(d, "", c, nMenuCount);
    DUMP_FIELD(d, "", c, byReserved);
    DUMP_FIELD(d, "", c, AllocateEVMemorySize);
    DUMP_FIELD(d, "", c, MaybeSwitchIDDebug);
    DUMP_FIELD(d, "", c, MaybeSwitchIDDownload);
    DUMP_FIELD(d, "", c, ForceChipList);
    DUMP_FIELD(d, "", c, SkipCheckID);
    DUMP_FIELD(d, "", c, Enable4WireUse5V);
    DUMP_FIELD(d, "", c, V3b8PlusFinalReset);
    DUMP_FIELD(d, "", c, VBGCheckEnable);
    DUMP_FIELD(d, "", c, VBGCheckItems);
    DUMP_FIELD(d, "", c, bHasXram);
    DUMP_FIELD(d, "", c, bHasXramPlus);
    DUMP_FIELD(d, "", c, XramPlusBlocks);
    // std::size follows the array's declared length, so a longer SETCTRL_VALUE array gains lines
    // without any change here. Each element prints its enable flag and its value.
    for (int i = 0; i < static_cast<int>(std::size(c.SETCTRL_VALUE)); ++i) {
        const std::string p = platform::Format("SETCTRL_VALUE[%d].", i);
        DUMP_FIELD(d, p, c.SETCTRL_VALUE[i], bEnable);
        DUMP_FIELD(d, p, c.SETCTRL_VALUE[i], dwValue);
    }
    DUMP_FIELD(d, "", c, ICROM_DLTIME_RETRY);
    DumpSystemConfig(d, c.SystemConfig);
    DUMP_FIELD(d, "", c, MinFirmwareVersionEnable);
    DUMP_FIELD(d, "", c, MinFirmwareVersion);
}

}  // namespace

std::string DumpChip(CIcInfo& chip, const CChipSession& session, const std::vector<std::string>& log)
{
    CDumpWriter d;
    // The groups run in a fixed order: the field groups, the small records, the chip list, the
    // menu count and menus, the download flag and then the log. Reordering these calls reorders
    // every golden file.
    DumpFirstFields(d, chip);
    DumpAddressFields(d, chip);
    DumpLaterFields(d, chip);
    DumpSmallRecords(d, chip);
    DumpChipList(d, chip);
    // The count comes from the method rather than from the stored nMenuCount printed earlier, so
    // the dump shows both.
    d.Line("GetOptionMenuCount()", Number(chip.GetOptionMenuCount()));
    DumpOptionMenus(d, chip);
    DUMP_FIELD(d, "session.", session, m_bDownloadRequested);
    // Each log line is printed as a quoted log field, so a change in what a load logs also shows
    // up against the golden file.
    for (const std::string& line : log)
        d.Field("log", line);
    return d.Text();
}
