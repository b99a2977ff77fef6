// The touch watch dialog and the touch-key program's start: the IDE's menu row opens the dialog, the
// entries are checked, kept in the project option file, and the program gets its eight fields.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "LcdTestSupport.h"
#include "chipdb/IcInfo.h"
#include "common/IniFile.h"
#include "core/entry/ExtMenu.h"
#include "core/session/CHalvorinApp.h"
#include "core/session/DriverState.h"
#include "core/session/ProjectOptionFile.h"
#include "core/session/ProjectPaths.h"
#include "dialogs/TouchKeyLink.h"
#include "dialogs/TouchWatchDlg.h"
#include "platform/proc/StartProgram.h"
#include "platform/ui/WindowRegistry.h"
#include "platform/window/Window.h"

namespace {

namespace fs = std::filesystem;
using lcdtest::ScopedEnvironment;

// The message number the driver uses with the host window; m_Host filters on it, and it appears
// again in the touch-key command line.
constexpr UINT kHostMsg = 0xC123;

struct Symbol {
    std::int64_t nValue;
    bool bFound;
};
std::map<std::string, Symbol> g_Symbols;

// Answers only HOST_CB_SYMBOL requests, and expects the mask 0x20F on each. A name that is unknown
// or marked not found leaves the record untouched, so "missing" reaches the dialog as a lookup
// failure.
HostCallbackResult HostCallbackStub(int nCode, void* pArg)
{
    if (nCode != HOST_CB_SYMBOL)
        return 0;
    auto* rec = static_cast<HostSymbolRecord*>(pArg);
    EXPECT_EQ(0x20Fu, rec->dwMask);
    if (auto it = g_Symbols.find(rec->szName); it != g_Symbols.end() && it->second.bFound) {
        rec->nValue = it->second.nValue;
        rec->dwFound = 1;
    }
    return 0;
}

class TouchWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Work.Path().empty());
        // The folder name holds a space and a '%', so the batch file has to quote the path and
        // double the percent sign.
        fs::create_directories(m_strDriver);
        gstrDriverFolder = m_strDriver;
        gstrOutputBase = m_Work / "demo";
        CIcInfo& chip = _gIcInfo;
        chip.CHIP_ID = 0x471000;
        // XRAM covers 0x100 to 0x2FF. The cases accept X:100 and X:2FF with one channel, and
        // refuse X:FF, X:300 and X:2FF with two channels.
        chip.XRAM_SADDR = 0x100;
        chip.XRAM_SIZE = 0x200;
        _gDrvState.hParentWnd = m_Host.Handle();
        _gDrvState.nHostMsg = kHostMsg;
        _gDrvState.pfnHostCallback = &HostCallbackStub;
        _gDrvState.phHostDlgWnd = &m_hHostDlg;
        // The top byte of a symbol's value picks its memory in the cases: counter, 0x01000123,
        // starts at XRAM 0x123, and flags, 0xF0000030, starts at IRAM 0x30.
        g_Symbols = {{"counter", {0x01000123, true}}, {"flags", {0xF0000030, true}}, {"missing", {0, false}}};
        // Records the program followed by its arguments as one vector and reports success; nothing
        // is started.
        platform::proc::SetStartHook([this](const std::string& program, const std::vector<std::string>& args) {
            m_Starts.push_back(args);
            m_Starts.back().insert(m_Starts.back().begin(), program);
            return true;
        });
    }

    void TearDown() override
    {
        platform::proc::SetStartHook(nullptr);
        // Closes any dialog a test left open, so the next Open starts with no current dialog.
        ExtMenuCloseAll();
    }

    ExtMenuRow& Row() { return ExtMenu[0]; }
    // The row's handler toggles: it opens the dialog when none is current and closes the current
    // one otherwise, so it is called only when none is open.
    CTouchWatchDlg& Open()
    {
        if (!CTouchWatchDlg::Current())
            Row().pfnHandler(&Row());
        EXPECT_NE(nullptr, CTouchWatchDlg::Current());
        return *CTouchWatchDlg::Current();
    }

    std::string Key(const char* key)
    {
        std::string value;
        GetIniValue(ProjectOptionFilePath().c_str(), kSectionTouchState, key, value);
        return value;
    }

    platform::ScopedTempFolder m_Work{"hxtouch"};
    std::string m_strDriver = m_Work / "drv 100%";
    std::vector<std::string> m_Texts;
    // Collects each text the driver sends with HOST_MSG_TEXT, reading LPARAM as a C string.
    platform::win::Window m_Host{"IDE", [this](HWND, std::uint32_t m, WPARAM w, LPARAM l) {
                                     if (m == kHostMsg && w == HOST_MSG_TEXT)
                                         m_Texts.emplace_back(reinterpret_cast<const char*>(l));
                                     return LRESULT{0};
                                 }};
    // The driver writes the active modeless dialog's handle here through phHostDlgWnd.
    HWND m_hHostDlg = nullptr;
    std::vector<std::vector<std::string>> m_Starts;
};

TEST_F(TouchWatchTest, EntriesAreCheckedBeforeTheProgramStarts)
{
    struct Case {
        const char* pszName;
        const char* pszChannels;
        const char* pszBits;
        // Started: the address, channel, memory and bits fields; else what the dialog shows.
        std::vector<std::string> fields;
        const char* pszNameAfter = nullptr;
        const char* pszChannelsAfter = nullptr;
        const char* pszBitsAfter = nullptr;
    };
    // The channel count is read as hex: "10" gives 16 channels. IRAM ends at 0xFF, so F0 with 16
    // one-byte channels fits, while F8 overruns. Bits 11 give "2" in the last field and bits 8
    // give "1". Channels 0 or 0x11 reset the edit to "10", and bits 9 reset it to "8".
    const Case cases[] = {
        {"i:0x20", "1", "11", {"0x20", "1", "IRAM", "2"}},
        {"I:100", "1", "11", {}, "Find error! "},
        {"I:F8", "10", "8", {}, "Idata Out of Range! "},
        {"I:F0", "10", "8", {"0xf0", "16", "IRAM", "1"}},
        {"I:", "1", "8", {}, "Find error! "},
        {"I:zz", "1", "8", {}, "Find error! "},
        {"X:100", "1", "8", {"0x100", "1", "XRAM", "1"}},
        {"x:2ff", "1", "8", {"0x2ff", "1", "XRAM", "1"}},
        {"X:2FF", "2", "8", {}, "Xdata Out of Range! "},
        {"X:FF", "1", "8", {}, "Find error! "},
        {"X:300", "1", "8", {}, "Find error! "},
        {"counter", "4", "11", {"0x123", "4", "XRAM", "2"}},
        {"flags", "4", "11", {"0x30", "4", "IRAM", "2"}},
        {"missing", "4", "11", {}, "Find error! "},
        {"I:20", "0", "8", {}, nullptr, "10"},
        {"I:20", "11", "8", {}, nullptr, "10"},
        {"I:20", "1", "9", {}, nullptr, nullptr, "8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszName) + " " + c.pszChannels + " " + c.pszBits);
        m_Starts.clear();
        CTouchWatchDlg& dlg = Open();
        ASSERT_TRUE(dlg.Type(IDC_TOUCH_NAME, c.pszName));
        ASSERT_TRUE(dlg.Type(IDC_TOUCH_CHANNELS, c.pszChannels));
        ASSERT_TRUE(dlg.Type(IDC_TOUCH_BITS, c.pszBits));
        ASSERT_TRUE(dlg.Click(IDOK));
        if (!c.fields.empty()) {
            ASSERT_EQ(1u, m_Starts.size());
            const std::vector<std::string>& s = m_Starts[0];
            // Nine entries: the program, the chip number, then the four fields compared here, then
            // three more.
            ASSERT_EQ(9u, s.size());
            EXPECT_EQ(c.fields, std::vector<std::string>(s.begin() + 2, s.begin() + 6));
            EXPECT_EQ(nullptr, CTouchWatchDlg::Current());  // closed after the start
            // Closing after the start also clears the row's window handle.
            EXPECT_EQ(nullptr, Row().pDialog->hWnd);
            continue;
        }
        EXPECT_TRUE(m_Starts.empty());
        ASSERT_EQ(&dlg, CTouchWatchDlg::Current());  // errors keep it open
        EXPECT_EQ(c.pszNameAfter ? c.pszNameAfter : c.pszName, dlg.GetDlgItemText(IDC_TOUCH_NAME));
        EXPECT_EQ(c.pszChannelsAfter ? c.pszChannelsAfter : c.pszChannels, dlg.GetDlgItemText(IDC_TOUCH_CHANNELS));
        EXPECT_EQ(c.pszBitsAfter ? c.pszBitsAfter : c.pszBits, dlg.GetDlgItemText(IDC_TOUCH_BITS));
        // Closes the kept dialog, so the next case opens a fresh one.
        Row().pfnHandler(&Row());  // the row again closes it
        EXPECT_EQ(nullptr, CTouchWatchDlg::Current());
    }
}

TEST_F(TouchWatchTest, EntriesAreKeptInTheProjectOptionFileAndShownNextTime)
{
    // The dialog comes from the driver's own resources; the IDE's resource handle is back afterwards.
    HINSTANCE const hIde = reinterpret_cast<HINSTANCE>(std::intptr_t{0x1DE});
    HINSTANCE const hBefore = platform::ui::AfxGetResourceHandle();
    platform::ui::AfxSetResourceHandle(hIde);
    // With no resource instance set yet, Open takes the app's own, saves the IDE's handle in
    // hSavedResInstance, and gives that handle back afterwards.
    _gDrvState.hResInstance = nullptr;
    CTouchWatchDlg& first = Open();
    EXPECT_EQ(theApp.GetInstanceHandle(), _gDrvState.hResInstance);
    EXPECT_EQ(hIde, _gDrvState.hSavedResInstance);
    EXPECT_EQ(hIde, platform::ui::AfxGetResourceHandle());
    platform::ui::AfxSetResourceHandle(hBefore);
    EXPECT_EQ(TOUCH_NAME_HINT, first.GetDlgItemText(IDC_TOUCH_NAME));
    EXPECT_EQ("1", first.GetDlgItemText(IDC_TOUCH_CHANNELS));
    EXPECT_EQ("11", first.GetDlgItemText(IDC_TOUCH_BITS));
    EXPECT_EQ("", first.GetDlgItemText(IDC_TOUCH_VALUE));  // no option file yet
    // Gaining focus clears the hint; the channel edit takes hexadecimal digits only.
    first.WindowProc(WM_COMMAND, MAKEWPARAM(IDC_TOUCH_NAME, EN_SETFOCUS), 0);
    EXPECT_EQ("", first.GetDlgItemText(IDC_TOUCH_NAME));
    ASSERT_TRUE(first.Type(IDC_TOUCH_CHANNELS, "0A"));
    // "0G" is refused as a whole, so the edit keeps the "0A" typed before it.
    ASSERT_TRUE(first.Type(IDC_TOUCH_CHANNELS, "0G"));
    EXPECT_EQ("0A", first.GetDlgItemText(IDC_TOUCH_CHANNELS));
    ASSERT_TRUE(first.Type(IDC_TOUCH_NAME, "counter"));
    ASSERT_TRUE(first.Type(IDC_TOUCH_VALUE, "0"));
    ASSERT_TRUE(first.Click(IDOK));
    ASSERT_EQ(1u, m_Starts.size());
    EXPECT_EQ("counter", Key(kKeyTouchVarName));
    EXPECT_EQ("0A", Key(kKeyTouchVarLen));
    EXPECT_EQ("11", Key(kKeyTouchVarBit));
    EXPECT_EQ("0", Key(kKeyTouchValve));

    CTouchWatchDlg& second = Open();
    EXPECT_EQ("counter", second.GetDlgItemText(IDC_TOUCH_NAME));
    EXPECT_EQ("0A", second.GetDlgItemText(IDC_TOUCH_CHANNELS));
    // The value "0" stored by the first dialog comes back as "240".
    EXPECT_EQ("240", second.GetDlgItemText(IDC_TOUCH_VALUE));  // below 1
    // Its place is the one the first dialog had when it closed.
    EXPECT_EQ(Row().pDialog->rcPlace.left, second.GetWindowRect().left);
    EXPECT_EQ(Row().pDialog->rcPlace.top, second.GetWindowRect().top);
    second.MoveTo(40, 50);

    // The IDE learns the active modeless dialog; closing through the IDE keeps the new place.
    second.WindowProc(WM_ACTIVATE, WA_CLICKACTIVE, 0);
    EXPECT_EQ(second.GetSafeHwnd(), m_hHostDlg);
    second.WindowProc(WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(nullptr, m_hHostDlg);
    // Closing through the IDE stores the moved place, 40,50, in the row for the next opening.
    ExtMenuCloseAll();
    EXPECT_EQ(nullptr, CTouchWatchDlg::Current());
    EXPECT_EQ(40, Row().pDialog->rcPlace.left);
    EXPECT_EQ(50, Row().pDialog->rcPlace.top);
    EXPECT_EQ(nullptr, Row().pDialog->hWnd);
}

TEST_F(TouchWatchTest, ChipNumberFieldReadsTheModelsHexDigitsAsDecimal)
{
    // The top four hex digits of CHIP_ID are read as a decimal number that stops at the first
    // non-decimal digit: "4A12" gives 4, "A112" gives 0, and "0001" gives 1.
    const std::pair<DWORD, const char*> cases[] = {
        {0x471000, "4710"},
        {0x4A1200, "4"},
        {0xA11200, "0"},
        {0x000100, "1"},
    };
    for (const auto& [id, chip] : cases) {
        _gIcInfo.CHIP_ID = id;
        EXPECT_EQ(chip, TouchKeyFields(0xF3000020, 3, 1, TOUCH_KIND_BY_SPACE)[0]) << std::hex << id;
    }
    char window[16];
    std::snprintf(window, sizeof window, "0x%X", platform::win::WindowNumber(m_Host.Handle()));
    _gIcInfo.CHIP_ID = 0x471000;
    // Address 0xF3000020 gives 0x20 in IRAM. The window number is printed as uppercase hex after
    // the chip, address, channel, memory and bits fields, followed by kHostMsg.
    EXPECT_EQ(std::string("4710 0x20 3 IRAM 1 ") + window + " 0xC123 0x5",
              TouchKeyCommandLine(0xF3000020, 3, 1, TOUCH_KIND_BY_SPACE));
}

TEST_F(TouchWatchTest, TheProgramStartsWithItsFieldsAndTheBatchFileQuotesItsPath)
{
    // Without the hook the real program starts, so the copied helper runs and writes its log to
    // the path in HALVORIN_TOUCH_KEY_LOG.
    platform::proc::SetStartHook(nullptr);
    fs::copy_file(lcdtest::TouchKeyProgram(), m_strDriver + "/Pindle.exe");
    const std::string log = m_Work / "touch.log";
    ScopedEnvironment env("HALVORIN_TOUCH_KEY_LOG", log);
    CTouchWatchDlg& dlg = Open();
    ASSERT_TRUE(dlg.Type(IDC_TOUCH_NAME, "I:40"));
    ASSERT_TRUE(dlg.Type(IDC_TOUCH_CHANNELS, "8"));
    ASSERT_TRUE(dlg.Click(IDOK));

    // The program's path as the driver writes it, with '/' on every system.
    const std::string program = fs::path(m_strDriver + "/Pindle.exe").generic_string();
    // "I:40" with 8 channels and the default bits 11 gives the address 0x40, the count 8, the
    // value 2 and IDATA.
    const std::string line = TouchKeyCommandLine(0x40, 8, 2, TOUCH_KIND_IDATA);
    EXPECT_EQ((std::vector<std::string>{program, line}), m_Texts);
    // '%' doubled and the path quoted: the batch file runs exactly this program with these fields.
    EXPECT_EQ("\"" + fs::path(m_Work.Path()).generic_string() + "/drv 100%%/Pindle.exe\" " + line,
              lcdtest::ReadFile(m_strDriver + "/$$tt.bat"));
    // The helper logs its argument count and each argument, then "ok". It runs apart from the
    // test, so WaitForFile waits until "ok" appears.
    std::string expected = "args 8\n";
    for (const std::string& field : TouchKeyFields(0x40, 8, 2, TOUCH_KIND_IDATA))
        expected += "arg: " + field + "\n";
    EXPECT_EQ(expected + "ok\n", lcdtest::WaitForFile(log, "ok\n"));
}

}  // namespace
