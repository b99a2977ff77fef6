/*
 * Tests CMessageTable on a small built XML fixture and on the shipped message-text file. The
 * fixture tests cover language slots, the entry fields, duplicate and odd nodes, and failed or
 * replacing loads. The file tests check every key in three languages against the format
 * conversions its callers fill in. They then scan the source folders for look-up calls and key
 * tables, to show that each key the code asks for exists and that no message box shows a bare key.
 * LanguageScope sets the platform language override that PickSystemLanguage reads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "common/MessageTable.h"
#include "common/XmlDocument.h"
#include "platform/Format.h"
#include "platform/SystemInfo.h"
#include "platform/TempFolder.h"
#include "platform/TextFile.h"

namespace {

struct LanguageScope {
    // Overrides the language for the scope and sets 0 again on destruction.
    explicit LanguageScope(std::uint16_t id) { platform::SetLanguageOverride(id); }
    ~LanguageScope() { platform::SetLanguageOverride(0); }
};

// Builds one Item element; a null fontSize leaves out the FontSize child.
std::string Item(int index, const char* value, const char* fontSize = "12")
{
    std::string s = "<Item Index=\"" + std::to_string(index) + "\" Value=\"" + value + "\">";
    if (fontSize)
        s += std::string("<FontSize>") + fontSize + "</FontSize>";
    return s + "</Item>";
}

// Greeting has items in slots 0 and 2. Odd is disabled, has an out-of-range index 7, and has slot
// 2 twice, the second time without FontSize. Twice occurs twice, Bare has no children, and a
// comment sits among the keys.
const std::string kFixture = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Texts><Message>"
                             "<Greeting><Language Enable=\"1\" Value=\"5\">" +
    Item(0, "tw %d") + Item(2, "en %d", "9") +
    "</Language></Greeting>"
    "<!-- a comment among the keys -->"
    "<Odd><Language Enable=\"0\">" +
    Item(7, "ignored") + Item(2, "first") + Item(2, "second", nullptr) +
    "</Language></Odd>"
    "<Twice><Language>" +
    Item(2, "one") +
    "</Language></Twice>"
    "<Twice><Language>" +
    Item(2, "two") +
    "</Language></Twice>"
    "<Bare/>"
    "</Message></Texts>";

}  // namespace

TEST(MessageTable, LanguagesAndLookups)
{
    platform::ScopedTempFolder tmp;
    ASSERT_TRUE(platform::WriteFileBytes(tmp / "a.ozt", kFixture));
    CMessageTable table;
    ASSERT_TRUE(table.LoadMessageTable(tmp / "a.ozt"));
    struct Case {
        std::uint16_t langId;
        std::string greeting;
    };
    // The test expects 1028 to select slot 0 and 2052 slot 1, which is empty here, so "". 1033 and
    // 3076 both select slot 2.
    const Case cases[] = {{1028, "tw %d"}, {2052, ""}, {1033, "en %d"}, {3076, "en %d"}};
    for (const Case& c : cases) {
        LanguageScope lang(c.langId);
        // Picked after the load and inside the scope, so the override is what the table sees.
        table.PickSystemLanguage();
        std::string text = "preset";
        EXPECT_TRUE(table.GetMessageText("Greeting", text)) << c.langId;
        EXPECT_EQ(text, c.greeting) << c.langId;
    }
    std::string text = "preset";
    EXPECT_FALSE(table.GetMessageText("Absent", text));
    EXPECT_FALSE(table.GetMessageText("greeting", text));  // keys are case-sensitive
    EXPECT_EQ(text, "preset");

    const MessageEntry* g = table.GetEntry("Greeting");
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->enable);
    EXPECT_EQ(g->value, 5);
    EXPECT_EQ(g->item[2].fontSize, 9);
    // Slot 1 has no item, so its font size keeps the reset value of 12.
    EXPECT_EQ(g->item[1].fontSize, 12);  // no item for this slot: reset value
    const MessageEntry* odd = table.GetEntry("Odd");
    ASSERT_NE(odd, nullptr);
    EXPECT_FALSE(odd->enable);
    EXPECT_EQ(odd->value, 0);
    // Index 7 is past the slots and ignored; of the two slot-2 items, the later one is kept.
    EXPECT_EQ(odd->item[2].text, "second");  // a later item of the same slot wins; Index 7 is ignored
    EXPECT_EQ(odd->item[2].fontSize, 0);     // no FontSize child
    // A key that occurs twice: both take the contents of the first occurrence.
    ASSERT_TRUE(table.GetMessageText("Twice", text));
    EXPECT_EQ(text, "one");
    ASSERT_TRUE(table.GetMessageText("Bare", text));
    EXPECT_EQ(text, "");
    // The comment node becomes a key named "#comment", as any child node does.
    EXPECT_NE(table.GetEntry("#comment"), nullptr);  // child nodes of every kind name keys
}

TEST(MessageTable, MissingFileAndReload)
{
    platform::ScopedTempFolder tmp;
    CMessageTable table;
    std::string text = "preset";
    // A missing file fails, and the empty table finds nothing.
    EXPECT_FALSE(table.LoadMessageTable(tmp / "missing.ozt"));
    EXPECT_FALSE(table.GetMessageText("Greeting", text));

    ASSERT_TRUE(platform::WriteFileBytes(tmp / "a.ozt", kFixture));
    ASSERT_TRUE(table.LoadMessageTable(tmp / "a.ozt"));
    ASSERT_TRUE(platform::WriteFileBytes(tmp / "broken.ozt", "<Texts><Message>"));
    // Malformed XML fails and leaves the earlier table in place.
    EXPECT_FALSE(table.LoadMessageTable(tmp / "broken.ozt"));
    EXPECT_TRUE(table.GetMessageText("Greeting", text));  // unchanged by the failed load

    ASSERT_TRUE(platform::WriteFileBytes(tmp / "b.ozt",
                                         "<T><Message><Other><Language>" + Item(0, "x") + Item(1, "x") + Item(2, "x") +
                                             "</Language></Other></Message></T>"));
    // A successful load replaces the whole table, so Greeting is gone.
    ASSERT_TRUE(table.LoadMessageTable(tmp / "b.ozt"));
    EXPECT_FALSE(table.GetMessageText("Greeting", text));
    EXPECT_TRUE(table.GetMessageText("Other", text));
}

// The conversions each caller fills in, per key ("" = shown as it stands). Callers format these texts
// with platform::FormatChecked; a text that does not fit falls back to the caller's English text.
const std::map<std::string, std::string> kMessageSignatures = {
    {"AddressFobidden", "i"},
    {"AddressFobiddenRange", "iii"},
    {"PageLock12KCodeEnd", "iiii"},
    {"DebugVerifyErr", ""},
    {"ChipDead", ""},
    {"BreakJournalNotWritten", "s"},
    {"BoardNotAnswering", ""},
    {"TargetNotConnected", ""},
    {"NotSetUpNoConnect", ""},
    {"SetupFailedNoConnect", ""},
    {"OutputFolderMissing", "ss"},
    {"OnChipCRC16_NoDebug", ""},
    {"ConfigWordMismatch", ""},
    {"SavePrjFileFirst", ""},
    {"HostPathTooLong", "s"},
    {"DriverPathTooLong", "s"},
    {"OutputLeavesProject", "ss"},
    {"CantFindDevice", ""},
    {"IDMismatch_OtherChip", "ssss"},
    {"BreakpointOutsideCode", "iii"},
    {"BreakpointInDebugVector", "iii"},
    {"BreakpointInIceSection", "iii"},
    {"BreakpointInTopBlock", "iii"},
    {"SharedDeviceTableRefused", "ss"},
    {"SharedDeviceTableFull", ""},
    {"ICEMsg_EnterICEModeFailed", ""},
    {"ICEMsg_ChipResetFailed", ""},
    {"ICEMsg_SetHardwareBreakFailed", ""},
    {"ICEMsg_WriteRomError", ""},
    {"ICEMsg_ReadRomError", ""},
    {"ICEMsg_CompareError", ""},
    {"DlgPageUpdate_ConnectGamloWriter", ""},
    {"DlgPageUpdate_ConnectPomra", ""},
    {"DlgPageUpdate_UpdateCheck", "iiii"},
    {"DlgPageUpdate_UpdateNote", "s"},
    {"DlgPageUpdate_UpdateLatest", ""},
    {"DlgPageUpdate_UpdateSuccess", ""},
    {"OperateVoltage3V", ""},
    {"WaitBusyTimeout", ""},
    {"FrequencySuggestion_6M", ""},
    {"WDTEDisable", ""},
    {"ICEMode4WireForceDisable", ""},
    {"SystemFrequencySuggest", ""},
    {"DontShowNextTime", ""},
    {"DownloadMissHex", ""},
    {"HexFileInvalid", "s"},
    {"FlashReadFailed", "i"},
    {"CodeSizeOverRange", "ii"},
    {"CodeRangeError", "ii"},
    {"CodeRangeError_OverEnd", "i"},
    {"CodeRangeError_CRC16", "ii"},
    {"ConnectCodeRangeError_Vector", "iiii"},
    {"ConnectCodeRangeError_IceSection", "iiii"},
    {"DownloadNotReadyToDebug", ""},
    {"DownloadHexChanged", ""},
    {"DownloadNotConnected", ""},
    {"DownloadWhileRunning", ""},
    {"DownloadBreaksNotRemoved", ""},
    {"DownloadNotFinished", ""},
    {"ChipUnSupportVBG", ""},
    {"HV_VBG_Invalid", ""},
    {"LV_VBG_Invalid", ""},
    {"DownloadOnlyWriter", ""},
    {"CheckMinFirmwareVersionFail", "s"},
    {"FirmwareVersionUnread", ""},
    {"NoChip", ""},
    {"IDMismatch_ErrCode", ""},
    {"SignalUnstable", ""},
    {"IDMismatch", ""},
    {"IDMismatch_EVBoard", ""},
    {"IDMismatch_MultiEVBoard", ""},
    {"PleaseUseNewVersionEVBoard", ""},
    {"SystemConfigVerifyFailed", ""},
    {"IAPCodeRangeError_Set", "i"},
    {"CFGWDataOverlap", "i"},
    {"ChecksumIs", "is"},
    {"FIRCMaybeChanged", ""},
    {"LVREnable", ""},
    {"LVR1Enable", ""},
    {"Use5V5Wire_0013", ""},
    {"DlgOptionViewWDTDisable", ""},
    {"MOVCLock", ""},
    {"CodeRangeLimit_CRC16", "ii"},
    {"DlgPage_General", ""},
    {"DlgPage_NoLCD", ""},
    {"DlgPage_EditLCD", ""},
    {"DlgPage_OnlineCheck", ""},
    {"DlgTitle_PageLock", ""},
    {"DlgTitle_Version", ""},
    {"DlgTitle_LCD", ""},
    {"DlgTitle_Update", ""},
    {"DlgPageGeneral_Device", ""},
    {"DlgPageGeneral_Option", ""},
    {"DlgPageGeneral_ResetOption", ""},
    {"DlgPageGeneral_MakeBurnFile", "s"},
    {"DlgPageGeneral_OptionNum", ""},
    {"DlgPageGeneral_DownloadFunction", ""},
    {"DlgPageGeneral_QTPForm", ""},
    {"DlgPageGeneral_DoNotShowICEMsg", ""},
    {"DlgPageGeneral_DoNotShowAPMsg", ""},
    {"DlgPageGeneral_OverwriteFRCF", ""},
    {"DlgPageGeneral_MakeVersionInfo", ""},
    {"DlgPageGeneral_CompileWithMakeNote", "s"},
    {"DlgPageGeneral_IsMakeVersionInfo", "s"},
    {"CompileWithMakeBurnFileNote", ""},
    {"SettingNotSaved", "s"},
    {"DlgPageLCD_EditLCDFile", ""},
    {"DlgPageLCD_DisplayLCD", ""},
    {"DlgPageLCD_LCDFilePath", ""},
    {"DlgPageLCD_PatFilePath", ""},
    {"Timeout_Msg_SetFileMapDate", ""},
    {"DlgPageUpdate_VersionTitle", ""},
    {"DlgPageUpdate_FirmwareVersionTitle", ""},
    {"DlgPageUpdate_UpdateFirmwareVersion", ""},
    {"DlgPageUpdate_NoDevice", ""},
    {"DlgQTPChipType", ""},
    {"DlgQTPEmptyChip", ""},
    {"DlgQTPProgramChip", ""},
    {"DlgQTPCustomer", ""},
    {"DlgQTPCompany", ""},
    {"DlgQTPPhone", ""},
    {"DlgQTPChipName", ""},
    {"DlgQTPFileName", "s"},
    {"DlgQTPVoltage", ""},
    {"DlgQTPFrequency", ""},
    {"DlgQTPApplication", ""},
    {"DlgQTPRollNumber", ""},
    {"DlgQTPChecksum", ""},
    {"DlgQTPChkProtect", ""},
    {"DlgQTPConfiguration", ""},
    {"DlgQTPTableVersion", ""},
    {"DlgQTPAPNoteVersion", ""},
    {"DlgQTPOthers", ""},
    {"DlgQTPCheckShowAPP", "s"},
    {"DlgQTPMakeBurnFileWarning", "s"},
    {"ChipNotMatch", "s"},
    {"CallMivoDll_NoMivoCFolder", ""},
    {"CallMivoDll_NoVersionFile", ""},
    {"CallMivoDll_VersionFileTooOld", ""},
    {"CallMivoDll_FailedReadBin", ""},
    {"CallMivoDll_FileNotReady", ""},
    // keys of the synthetic chip family, built by their callers from the chip ID and the chip data
    {"IDSpeicalMsgDownload00010", "s"},
    {"IDSpeicalMsgDebug00010", "s"},
    {"IDErrSpecialMsgType01", ""},
    {"LVRWarning00010", ""},
    {"CodeRange00010", "ssss"},
    {"IIC_PIN00010", ""},
    {"ICENoPWRSAV00010", ""},
    {"VoltageSuggest00010", ""},
    {"SystemFrequency0001001", "s"},
    {"SystemFrequency0001002", "s"},
    {"SystemFrequency0001003", "s"},
    {"Enable_IAPWE0001001", "s"},
    {"Enable_IAPWE0001003", "s"},
    // keys the chip descriptions name in their Message record
    {"OZ51F_Frequency", "s"},
    {"OZ51F_CodeRange", "ssss"},
    {"OZ51F_IICPin", ""},
    {"OZ51F40_Frequency", "s"},
    {"OZ51F40_CodeRange", "ssss"},
    {"OZ51F40_IICPin", ""},
    {"OZ51F60_Frequency", "s"},
    {"OZ51F60_CodeRange", "ssss"},
    {"OZ51F60_IICPin", ""},
};

TEST(MessageFile, EveryKeyInEveryLanguageWithItsCallersConversions)
{
    // The source copy and the copy delivered beside the driver must be byte-identical.
    const std::string path = HX_SOURCE_DIR "/testdata/messages/Halvorin.ozt";
    std::string delivered, source;
    ASSERT_TRUE(platform::ReadFileBytes(path, source));
    ASSERT_TRUE(platform::ReadFileBytes(HX_DRIVER_DIR "/Halvorin.ozt", delivered)) << "not beside the driver";
    EXPECT_EQ(delivered, source);

    // One table per language. Here the language is picked before the load, the other order from
    // the fixture test.
    CMessageTable tables[3];
    const std::uint16_t ids[3] = {1028, 2052, 1033};
    for (int i = 0; i < 3; ++i) {
        LanguageScope lang(ids[i]);
        tables[i].PickSystemLanguage();
        ASSERT_TRUE(tables[i].LoadMessageTable(path));
    }
    for (const auto& [key, signature] : kMessageSignatures) {
        for (int i = 0; i < 3; ++i) {
            std::string text;
            ASSERT_TRUE(tables[i].GetMessageText(key, text)) << key;
            EXPECT_FALSE(text.empty()) << key << " language " << i;
            // FormatSignature gives the conversion letters of a text; they must match the callers'
            // signature in every language.
            EXPECT_EQ(platform::FormatSignature(text), signature) << key << " language " << i << ": " << text;
            if (signature.empty()) {
                // A text shown as it stands must hold no '%' at all, not even "%%".
                EXPECT_EQ(text.find('%'), std::string::npos) << key << " is shown as it stands";
            }
        }
    }
    // No key without a known caller contract.
    CXmlDocument xml;
    ASSERT_EQ(xml.Load(path), 0);
    xml.m_Path.Add("Message");
    int n = xml.GetChildCount();
    std::set<std::string> seen;
    for (int i = 0; i < n; ++i) {
        std::string name;
        xml.GetChildName(i, name);
        if (name == "#comment")
            continue;
        EXPECT_TRUE(kMessageSignatures.count(name)) << name;
        EXPECT_TRUE(seen.insert(name).second) << "twice: " << name;
    }
}

namespace {

// A source file without its comments; string and character literals stay as they are.
std::string WithoutComments(const std::string& src)
{
    std::string out;
    for (std::size_t i = 0; i < src.size(); ++i) {
        const char c = src[i];
        if (c == '"' || c == '\'') {
            const std::size_t start = i;
            for (++i; i < src.size() && src[i] != c; ++i)
                if (src[i] == '\\')
                    ++i;
            out.append(src, start, i - start + 1);
        } else if (src.compare(i, 2, "//") == 0) {
            // A line comment is dropped but its newline is kept. Without a newline the rest of the
            // file is dropped.
            i = src.find('\n', i);
            if (i == std::string::npos)
                break;
            out += '\n';
        } else if (src.compare(i, 2, "/*") == 0) {
            i = src.find("*/", i + 2);
            if (i == std::string::npos)
                break;
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// From an opening bracket at `open`, the text up to its matching closing bracket.
std::string Bracketed(const std::string& src, std::size_t open)
{
    const char opening = src[open];
    // Only '(' and '{' are handed in, so any other opening character is taken to close with '}'.
    const char closing = opening == '(' ? ')' : '}';
    int depth = 0;
    for (std::size_t i = open; i < src.size(); ++i) {
        // Double-quoted strings are skipped, so brackets inside them do not change the depth.
        if (src[i] == '"') {
            for (++i; i < src.size() && src[i] != '"'; ++i)
                if (src[i] == '\\')
                    ++i;
        } else if (src[i] == opening) {
            ++depth;
        } else if (src[i] == closing && --depth == 0) {
            // Returns the text between the brackets without them: for "f(a(b))" with open at 1 it
            // gives "a(b)". It returns "" if the brackets never close.
            return src.substr(open + 1, i - open - 1);
        }
    }
    return {};
}

// The text without its parenthesised parts: the arguments of a call without those of calls inside it.
std::string TopLevel(const std::string& args)
{
    std::string out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == '(') {
            // Skips a nested call with its brackets: i moves onto the ')' and the loop steps past
            // it. So `x, g("A_B"), "C_D"` becomes `x, g, "C_D"`.
            i += Bracketed(args, i).size() + 1;
        } else if (args[i] == '"') {
            const std::size_t start = i;
            for (++i; i < args.size() && args[i] != '"'; ++i)
                if (args[i] == '\\')
                    ++i;
            out.append(args, start, i - start + 1);
        } else {
            out += args[i];
        }
    }
    return out;
}

struct KeyUse {
    std::string key;
    // Set when the caller adds to the key with '+' or formats it with '%'.
    bool bPrefix = false;  // the caller completes the key (from the chip's ID or data)
    std::string where;
};

// The keys the driver's and the companion's sources look up: the first string literal handed to a
// look-up (a prefix when the caller appends to it or formats it), and the entries of key tables.
// Message boxes handed a bare literal that reads like a key show it raw: reported as `rawBoxes`.
void CollectKeyUses(std::vector<KeyUse>& uses, std::vector<std::string>& rawBoxes)
{
    // A look-up is one of these names followed by '('. The match ends on that '('.
    static const std::regex lookup(
        "\\b(GetMessageText|GetText|GetEntry|MessageText|LanguageText|FormatText|TargetText|GetIceMessageText|"
        "DialogText|SetCaptionByKey|SetCaptionByFormatKey|HasText|Text)\\s*\\(");
    // Key tables are names that start with 'k' and end in Keys or Captions, assigned a braced
    // list.
    static const std::regex table("\\bk\\w*(Keys|Captions)\\b[^=;]*=\\s*\\{");
    static const std::regex box("\\b(MessageBox|AfxMessageBox|ShowChipMessage|ShowMessage|TargetBox|Box)\\s*\\(");
    // A literal without quotes or backslashes inside. Group 2 records a following '+', which marks
    // the literal as the start of a built key.
    static const std::regex literal("\"([^\"\\\\]*)\"(\\s*\\+)?");
    // A word with at least one underscore part, such as "Chip_Dead", is treated as key-like.
    static const std::regex keyLike("[A-Za-z][A-Za-z0-9]*(_[A-Za-z0-9]+)+");
    for (const char* dir : {"core", "ice", "chipdb", "flash", "dialogs", "qtp", "companion"}) {
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(std::string(HX_SOURCE_DIR) + "/" + dir)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h")
                continue;
            std::string raw;
            ASSERT_TRUE(platform::ReadFileBytes(entry.path().string(), raw));
            const std::string src = WithoutComments(raw);
            const std::string where = entry.path().lexically_relative(HX_SOURCE_DIR).string();
            for (std::sregex_iterator m(src.begin(), src.end(), lookup), end; m != end; ++m) {
                // The match's last character is the '(' of the call, where Bracketed starts.
                const std::string args = Bracketed(src, static_cast<std::size_t>(m->position() + m->length() - 1));
                std::smatch lit;
                // Takes the first literal in the arguments, even one inside a nested call. Calls
                // without a literal, or with an empty one, are skipped.
                if (!std::regex_search(args, lit, literal) || lit.str(1).empty())
                    continue;
                std::string key = lit.str(1);
                // The text before a '%' is the prefix: "Key%d" gives "Key" with bPrefix set.
                const std::size_t percent = key.find('%');
                const bool bPrefix = lit[2].matched || percent != std::string::npos;
                key = key.substr(0, percent);
                // A literal holding a space is prose, not a key.
                if (key.find(' ') == std::string::npos)
                    uses.push_back({key, bPrefix, where});
            }
            for (std::sregex_iterator m(src.begin(), src.end(), table), end; m != end; ++m) {
                const std::string body = Bracketed(src, static_cast<std::size_t>(m->position() + m->length() - 1));
                // Every literal in a key table is a prefix, since the table's users complete it.
                for (std::sregex_iterator l(body.begin(), body.end(), literal); l != end; ++l)
                    uses.push_back({l->str(1), true, where});
            }
            for (std::sregex_iterator m(src.begin(), src.end(), box), end; m != end; ++m) {
                // TopLevel drops nested calls, so only literals handed straight to the box count.
                // A key passed through a look-up inside the call does not count.
                const std::string args =
                    TopLevel(Bracketed(src, static_cast<std::size_t>(m->position() + m->length() - 1)));
                for (std::sregex_iterator l(args.begin(), args.end(), literal); l != end; ++l)
                    if (std::regex_match(l->str(1), keyLike))
                        rawBoxes.push_back(where + ": " + l->str(1));
            }
        }
    }
}

}  // namespace

// Every key that a code path looks up is in the message-text file, with a text in each of the three
// languages, and no message box shows a key instead of its text.
TEST(MessageFile, EveryKeyTheCodeLooksUpIsThereInEveryLanguage)
{
    std::vector<KeyUse> uses;
    std::vector<std::string> rawBoxes;
    CollectKeyUses(uses, rawBoxes);
    // More than 50 uses shows that the regular expressions still match the code.
    ASSERT_GT(uses.size(), 50u) << "the scan found the look-ups";

    const std::string path = HX_SOURCE_DIR "/testdata/messages/Halvorin.ozt";
    CMessageTable tables[3];
    const std::uint16_t ids[3] = {1028, 2052, 1033};
    for (int i = 0; i < 3; ++i) {
        LanguageScope lang(ids[i]);
        tables[i].PickSystemLanguage();
        ASSERT_TRUE(tables[i].LoadMessageTable(path));
    }
    for (const KeyUse& use : uses) {
        if (use.bPrefix) {
            // Prefixes are checked against the signature map, not the file: some known key must
            // start with them.
            const bool bAny = std::any_of(kMessageSignatures.begin(), kMessageSignatures.end(),
                                          [&](const auto& k) { return k.first.rfind(use.key, 0) == 0; });
            EXPECT_TRUE(bAny) << use.where << ": no key begins with " << use.key;
            continue;
        }
        for (int i = 0; i < 3; ++i) {
            std::string text;
            EXPECT_TRUE(tables[i].GetMessageText(use.key, text) && !text.empty())
                << use.where << ": " << use.key << " has no text in language " << i;
        }
    }
    // PrintToString lists every box that shows a key-like literal.
    EXPECT_TRUE(rawBoxes.empty()) << ::testing::PrintToString(rawBoxes);
}
