// The pieces no path of the driver starts: the old device choice, the sample peripheral dialogs with
// their number entry, and the web update against a stand-in client library.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include <pugixml.hpp>

#include "TestEnv.h"
#include "common/IniFile.h"
#include "core/session/COzmiInfo.h"
#include "core/session/DriverState.h"
#include "core/session/ProjectPaths.h"
#include "dialogs/DeviceSpecified.h"
#include "dialogs/DialogFixture.h"
#include "dialogs/NumberEntry.h"
#include "dialogs/RestDialogCases.h"
#include "dialogs/dormant/SampleDialogs.h"
#include "dialogs/dormant/WebUpdate.h"
#include "flash/BurnTestSupport.h"
#include "ice/COzDriver.h"
#include "platform/Path.h"
#include "platform/runtime/DebugOutput.h"
#include "platform/ui/UiScript.h"
#include "platform/window/Window.h"

using namespace dialogtest;
using namespace platform::ui;

namespace {

// rfind(prefix, 0) == 0 is a starts-with test, so "box " matches only journal lines that begin
// with it.
std::vector<std::string> JournalWith(const char* prefix)
{
    std::vector<std::string> lines;
    for (const std::string& line : Journal())
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    return lines;
}

// Adds nothing to DialogTest; it only gives these tests their own fixture name.
class DormantDialogTest : public DialogTest { };

}  // namespace

TEST_F(DormantDialogTest, DeviceSpecifiedKeepsOneRadio)
{
    std::string debug;
    platform::win::ScopedDebugOutput capture([&](std::string_view text) { debug += text; });
    CDeviceSpecified dlg;
    // A null ICE pointer is reported through the debug output, which the ScopedDebugOutput lambda
    // collects into debug for the check below.
    dlg.Setup(nullptr, 3);
    EXPECT_EQ(debug, "\n  pICE == NULL in CDeviceSpecified\n");
    dlg.Setup(&DevOZ4710ICE, 3);
    int checked = 0;
    SetScript(resttest::kDeviceChoiceClicks);
    AppendScriptCall([&](Dialog& d) {
        // Packs the four radio states into one decimal, one digit per button in id order, e.g.
        // states 0,1,0,0 give 0, 1, 10, 100, so one compare checks that exactly one radio is set.
        for (int id = IDC_DEVICE_1; id <= IDC_DEVICE_4; ++id)
            checked = checked * 10 + d.IsDlgButtonChecked(id);
    });
    AppendScript("ok");
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.Selection(), resttest::kDeviceChoiceSelection);
    EXPECT_EQ(checked, resttest::kDeviceChoiceChecked);
}

TEST_F(DormantDialogTest, SampleDialogsOpenAndCloseByTheirRecords)
{
    HWND hActive = nullptr;
    // WM_ACTIVATE handling writes the active dialog handle through this pointer; it points at a
    // local, so it is reset at the end before hActive goes out of scope.
    _gDrvState.phHostDlgWnd = &hActive;
    ExtMenuDialog& record = SampleDialogRecord(kSampleModeless1);
    ToggleSampleDialog(kSampleModeless1);
    Dialog* dlg = SampleDialogWindow(kSampleModeless1);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->GetWindowText(), "Modeless Dialog");
    EXPECT_EQ(record.hWnd, dlg->GetSafeHwnd());
    platform::win::SendMessage(record.hWnd, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(hActive, record.hWnd);
    platform::win::SendMessage(record.hWnd, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(hActive, nullptr);
    // The dialog is moved before the toggle closes it, so the reopened window's left edge can be
    // compared with this placement.
    dlg->MoveTo(40, 30);
    const RECT placed = dlg->GetWindowRect();

    // The second toggle closes it through the close function; the place is kept for the next opening.
    ToggleSampleDialog(kSampleModeless1);
    EXPECT_EQ(SampleDialogWindow(kSampleModeless1), nullptr);
    EXPECT_EQ(record.hWnd, nullptr);
    EXPECT_EQ(record.nOpen, 0);
    ToggleSampleDialog(kSampleModeless1);
    ASSERT_NE(SampleDialogWindow(kSampleModeless1), nullptr);
    EXPECT_EQ(SampleDialogWindow(kSampleModeless1)->GetWindowRect().left, placed.left);
    // Closing through the record's own function pointer must clear the window just as the toggle
    // does.
    record.pfnClose(&record);
    EXPECT_EQ(SampleDialogWindow(kSampleModeless1), nullptr);
    record.pfnUpdate();  // does nothing
    _gDrvState.phHostDlgWnd = nullptr;
}

TEST_F(DormantDialogTest, TimerCounter3ShowsItsRegisters)
{
    // The register globals are set before the dialog opens because its first refresh reads them;
    // TL3 is 0 to show that a zero value is still written.
    g_byT3CON = 0x40;
    g_byT3MOD = 0xE0;
    g_byTH3 = 0x12;
    g_byTL3 = 0;
    ToggleSampleDialog(kSampleTimerCounter3);
    Dialog* dlg = SampleDialogWindow(kSampleTimerCounter3);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->GetWindowText(), "Timer/Counter 3");
    // The first refresh writes every control, a value of 0 too.
    EXPECT_EQ(dlg->GetDlgItemText(IDC_T3_T3CON), "0x40");
    EXPECT_EQ(dlg->GetDlgItemText(IDC_T3_TL3), "0x00");
    EXPECT_EQ(dlg->GetCurSel(IDC_T3_MODE), 2);
    EXPECT_EQ(dlg->GetCurSel(IDC_T3_COUNTER), 1);
    EXPECT_EQ(dlg->IsDlgButtonChecked(IDC_T3_GATE), 1);
    EXPECT_EQ(dlg->IsDlgButtonChecked(IDC_T3_TR3), 1);
    EXPECT_EQ(dlg->IsDlgButtonChecked(IDC_T3_TF3), 0);
    EXPECT_EQ(dlg->GetDlgItemText(IDC_T3_STATUS), "Run");

    // Later refreshes write only what changed.
    dlg->SetDlgItemText(IDC_T3_TH3, "typed");
    g_byT3CON = 0x80;
    SampleDialogRecord(kSampleTimerCounter3).pfnUpdate();
    EXPECT_EQ(dlg->GetDlgItemText(IDC_T3_STATUS), "Stop");
    EXPECT_EQ(dlg->IsDlgButtonChecked(IDC_T3_TF3), 1);
    EXPECT_EQ(dlg->GetDlgItemText(IDC_T3_TH3), "typed");
    CloseSampleDialog(&SampleDialogRecord(kSampleTimerCounter3));
    // The globals are shared by every test in the process, so they go back to zero here.
    g_byT3CON = g_byT3MOD = g_byTH3 = 0;
}

TEST_F(DormantDialogTest, NumberEntriesTakeNumbersInRangeAndRestoreTheRest)
{
    // A bare dialog with one edit control, id 7, that receives every entry below.
    Dialog dlg(DialogTemplate{1, "", 100, 50, "", 0, {{7, ControlType::Edit, ""}}});
    ASSERT_TRUE(dlg.Create(nullptr));
    // A hundred zeros read as 0 and the trailing 'g' is never parsed, so the entry succeeds and
    // the text is left as typed.
    const std::string longText = std::string(100, '0') + "g";  // only the first 100 characters count
    struct Case {
        HexEntry kind;
        const char* text;
        BOOL ok;
        DWORD value;
        const char* shown;
        const char* caption;
    } cases[] = {
        {HexEntry::Byte, "0x1f", TRUE, 0x1F, "0x1f", nullptr},
        {HexEntry::Byte, "100", FALSE, 0x55, "0x55", "Out of range"},
        {HexEntry::Word, "ffff", TRUE, 0xFFFF, "ffff", nullptr},
        {HexEntry::Word, "12g", FALSE, 0x55, "0x0055", "Invalid number"},
        {HexEntry::Bits24, "1000000", FALSE, 0x55, "0x000055", "Out of range"},
        {HexEntry::Bits24, longText.c_str(), TRUE, 0, longText.c_str(), nullptr},
    };
    // Each case starts from 0x55, so a rejected entry is seen keeping the old value and rewriting
    // the text at the kind's width: 0x55, 0x0055, 0x000055.
    for (const Case& c : cases) {
        ClearJournal();
        // The "100" byte case is read as hex 0x100, one above the largest byte, hence "Out of
        // range" rather than "Invalid number".
        DWORD value = 0x55;
        dlg.SetDlgItemText(7, c.text);
        EXPECT_EQ(TakeHexEntry(dlg, 7, c.kind, value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(dlg.GetDlgItemText(7), c.shown) << c.text;
        // A rejected entry must show exactly one error box with an OK button that answers 1,
        // together with a single beep line.
        const auto boxes = JournalWith("box ");
        if (c.caption) {
            ASSERT_EQ(boxes.size(), 1u) << c.text;
            EXPECT_EQ(boxes[0].rfind(std::string("box \"") + c.caption + "\"", 0), 0u) << boxes[0];
            EXPECT_NE(boxes[0].find("\" [ok] error -> 1"), std::string::npos) << boxes[0];
            EXPECT_EQ(JournalWith("beep "), std::vector<std::string>{"beep 48"});
        } else {
            EXPECT_TRUE(boxes.empty()) << c.text;
        }
    }
    // f starts at 2.5 and must end as 1.25, showing that the spaces around " 1.25 " are accepted.
    double f = 2.5;
    dlg.SetDlgItemText(7, " 1.25 ");
    EXPECT_TRUE(TakeFloatEntry(dlg, 7, f));
    EXPECT_EQ(f, 1.25);
    // ShowFloatEntry writes four decimals; the rejected "1.2x" below is then replaced by this same
    // text.
    ShowFloatEntry(dlg, 7, f);
    EXPECT_EQ(dlg.GetDlgItemText(7), "1.2500");
    ClearJournal();
    dlg.SetDlgItemText(7, "1.2x");
    EXPECT_FALSE(TakeFloatEntry(dlg, 7, f));
    EXPECT_EQ(dlg.GetDlgItemText(7), "1.2500");
    ASSERT_EQ(JournalWith("box ").size(), 1u);
    EXPECT_EQ(JournalWith("box ")[0].rfind("box \"Invalid float number\"", 0), 0u);
    EXPECT_NE(JournalWith("box ")[0].find("\" [ok] error -> 1"), std::string::npos);
}

namespace {

class WebUpdateTest : public DialogTest {
protected:
    // TZ is forced to UTC so mktime gives the same time_t for the test dates on any machine; the
    // old value is kept in m_strTz for TearDown.
    void SetUp() override
    {
        DialogTest::SetUp();
        // Dates and month lengths in plain days, whatever the machine's time zone does.
        if (const char* tz = std::getenv("TZ"))
            m_strTz = tz;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        // The session is opened again after UseDriverCopy so that it uses the copied driver
        // folder, where the client library is then placed.
        UseDriverCopy();
        ASSERT_EQ(0, g_OzmiInfo.InitSession());
        std::filesystem::copy_file(HX_FAKE_FETCHMERE, Driver("Fetchmere.dll"));
        m_strLog = m_strRun + "/fetchmere.log";
        ::setenv("HX_FAKE_FETCHMERE_LOG", m_strLog.c_str(), 1);
        // By default the connection probe reports a LAN link, so the checks go on to call the
        // library.
        SetConnectedStateProbe([](DWORD& flags) {
            flags = INTERNET_CONNECTION_LAN;
            return true;
        });
    }
    void TearDown() override
    {
        // The probe, TZ and every HX_FAKE_FETCHMERE variable are undone before the base TearDown,
        // so later tests see neither the UTC setting nor these results.
        SetConnectedStateProbe(nullptr);
        if (m_strTz.empty())
            ::unsetenv("TZ");
        else
            ::setenv("TZ", m_strTz.c_str(), 1);
        ::tzset();
        for (const char* name : {"HX_FAKE_FETCHMERE_LOG", "HX_FAKE_FETCHMERE_RESULT", "HX_FAKE_FETCHMERE_FILE",
                                 "HX_FAKE_FETCHMERE_SOURCE"})
            ::unsetenv(name);
        DialogTest::TearDown();
    }
    // Reads the driver ini named by gstrDriverIni, where the checks store their dates, not the
    // project option file.
    std::string IniKey(const char* section, const char* key) const
    {
        std::string value;
        GetIniValue(gstrDriverIni.c_str(), section, key, value);
        return value;
    }
    std::string Log() const { return burntest::ReadFile(m_strLog); }

    // The three strings given to every check; "DRV-51" is later searched for in the library's log.
    const WebUpdateSettings m_Settings{"urn:example:update", "DRV-51", "FW-51"};
    std::string m_strLog;
    std::string m_strTz;
    // 2024-03-09 12:00.
    std::time_t Noon() const
    {
        std::tm t{};
        t.tm_year = 124;
        t.tm_mon = 2;
        t.tm_mday = 9;
        t.tm_hour = 12;
        t.tm_isdst = -1;
        // tm_year counts from 1900 and tm_mon from 0; tm_isdst = -1 lets mktime decide, which
        // under UTC means no shift.
        return std::mktime(&t);
    }
};

}  // namespace

TEST_F(WebUpdateTest, RequestCarriesTheEscapedFileInfo)
{
    // The arguments contain &, < and >, so the outer parse succeeding and the values coming back
    // unchanged show they were escaped.
    const std::string request = BuildUpdateRequest("urn:a&b", "P<1>", "1.3.3.0");
    pugi::xml_document envelope;
    ASSERT_TRUE(envelope.load_string(request.c_str()));
    const pugi::xml_node call = envelope.child("soap:Envelope").child("soap:Body").child("GetNewFiles2");
    EXPECT_STREQ(call.attribute("xmlns").value(), "urn:a&b");
    EXPECT_STREQ(envelope.child("soap:Envelope").attribute("xmlns:soap").value(),
                 "http://schemas.xmlsoap.org/soap/envelope/");
    pugi::xml_document inner;
    // clientXmlstr carries a second XML document as text, so it is parsed on its own.
    ASSERT_TRUE(inner.load_string(call.child("clientXmlstr").text().get()));
    const pugi::xml_node info = inner.child("root").child("oldFileInfo");
    EXPECT_STREQ(info.child("progid").text().get(), "P<1>");
    EXPECT_STREQ(info.child("verno").text().get(), "1.3.3.0");
    // buildno is "000" although no build number is passed in.
    EXPECT_STREQ(info.child("buildno").text().get(), "000");
}

TEST_F(WebUpdateTest, ConnectivityTellsTheUser)
{
    struct Case {
        bool connected;
        DWORD flags;
        bool result;
        std::vector<std::string> boxes;
    } cases[] = {
        {true, INTERNET_CONNECTION_LAN, true, {}},
        {false, 0, false, {"box \"Halvorin\" \"Off line!\" [ok] -> 1"}},
        {true, INTERNET_CONNECTION_MODEM_BUSY, true, {"box \"Halvorin\" \"MODEM被其他非INTERNET佔用\" [ok] -> 1"}},
    };
    // A busy modem still counts as connected (true) but shows a box; off line returns false with
    // its own box.
    for (const Case& c : cases) {
        ClearJournal();
        // The probe captures c by reference; it is replaced on each pass, so it is only called
        // while c is alive.
        SetConnectedStateProbe([&](DWORD& flags) {
            flags = c.flags;
            return c.connected;
        });
        EXPECT_EQ(TestConnectivity(), c.result);
        EXPECT_EQ(JournalWith("box "), c.boxes);
    }
}

TEST_F(WebUpdateTest, DriverCheckCallsTheClientAndKeepsTheDate)
{
    std::vector<std::pair<std::uint32_t, WPARAM>> seen;
    // The host window records each message so the test can see it disabled (WM_ENABLE 0) during
    // the call and enabled again (1) after it.
    platform::win::Window host("host", [&](HWND, std::uint32_t msg, WPARAM w, LPARAM) {
        seen.emplace_back(msg, w);
        return LRESULT{0};
    });
    ::setenv("HX_FAKE_FETCHMERE_RESULT", "4", 1);
    // No ini yet, so the stored year, month and day can only come from this call.
    ASSERT_FALSE(platform::FileExists(gstrDriverIni));
    // The result is taken from HX_FAKE_FETCHMERE_RESULT and also kept in g_nWebUpdateResult.
    EXPECT_EQ(CheckDriverUpdate(host.Handle(), host.Handle(), true, m_Settings, Noon()), 4);
    EXPECT_EQ(g_nWebUpdateResult, 4);
    EXPECT_EQ(JournalWith("box "),
              std::vector<std::string>{"box \"Ozmi\" \"This is the latest version of Norpex .\" [ok] -> 1"});
    EXPECT_EQ(seen, (std::vector<std::pair<std::uint32_t, WPARAM>>{{WM_ENABLE, 0}, {WM_ENABLE, 1}}));
    const std::string log = Log();
    EXPECT_EQ(log.rfind("CallFetchmere lib <?xml", 0), 0u) << log;
    EXPECT_NE(log.find("DRV-51"), std::string::npos);
    EXPECT_NE(log.find(g_OzmiInfo.GetDriverVersion()), std::string::npos);
    // The month is kept 1-based: tm_mon 2 is stored as "3".
    EXPECT_EQ(IniKey("Check new version", "Check save year"), "2024");
    EXPECT_EQ(IniKey("Check new version", "Check save month"), "3");
    EXPECT_EQ(IniKey("Check new version", "Check save day"), "9");

    // Result 0: the given window is closed.
    seen.clear();
    ::setenv("HX_FAKE_FETCHMERE_RESULT", "0", 1);
    // With result 0 the last message to the given window is WM_CLOSE.
    EXPECT_EQ(CheckDriverUpdate(host.Handle(), host.Handle(), true, m_Settings, Noon()), 0);
    EXPECT_EQ(seen.back().first, WM_CLOSE);

    // A client library that others may change is not loaded; the date is still kept.
    ::chmod(Driver("Fetchmere.dll").c_str(), 0666);
    std::remove(gstrDriverIni.c_str());
    EXPECT_EQ(CheckDriverUpdate(host.Handle(), nullptr, true, m_Settings, Noon()), -1);
    EXPECT_EQ(IniKey("Check new version", "Check save day"), "9");

    // Off line: nothing is called, nothing kept.
    std::remove(gstrDriverIni.c_str());
    // When the probe reports no connection the call returns -1 before any date is written.
    SetConnectedStateProbe([](DWORD&) { return false; });
    EXPECT_EQ(CheckDriverUpdate(host.Handle(), nullptr, true, m_Settings, Noon()), -1);
    EXPECT_FALSE(platform::FileExists(gstrDriverIni));
}

TEST_F(WebUpdateTest, FirmwareCheckDownloadsOnlyAPlainNamedValidFirmwareFile)
{
    ::setenv("HX_FAKE_FETCHMERE_RESULT", "3", 1);
    ::setenv("HX_FAKE_FETCHMERE_FILE", "NewFW.bin", 1);
    ::setenv("HX_FAKE_FETCHMERE_SOURCE", (std::string(HX_DRIVER_DIR) + "/PomraFW.bin").c_str(), 1);
    // Result 3 with a file name makes the check download into the driver folder; the log shows the
    // verno sent and the target path.
    EXPECT_EQ(CheckFirmwareUpdate(nullptr, m_Settings, Noon()), 3);
    const std::string target = Driver("NewFW.bin");
    EXPECT_EQ(burntest::ReadFile(target), burntest::ReadFile(std::string(HX_DRIVER_DIR) + "/PomraFW.bin"));
    EXPECT_NE(Log().find("CallWebCheckNewVersion " + gstrDriverFolder), std::string::npos) << Log();
    EXPECT_NE(Log().find("&lt;verno&gt;3.b8&lt;/verno&gt;"), std::string::npos) << Log();
    EXPECT_NE(Log().find("downloadfiles_char " + target + " note"), std::string::npos) << Log();
    EXPECT_EQ(IniKey("Check F/W new version", "Check F/W save year"), "2024");

    // What is not a firmware file goes again, without a date.
    std::remove(gstrDriverIni.c_str());
    ::setenv("HX_FAKE_FETCHMERE_SOURCE", Project("Objects/demo.hex").c_str(), 1);
    EXPECT_EQ(CheckFirmwareUpdate(nullptr, m_Settings, Noon()), 3);
    EXPECT_FALSE(platform::FileExists(target));
    EXPECT_EQ(IniKey("Check F/W new version", "Check F/W save year"), "");

    // A name with a folder in it is not handed to the download.
    ::setenv("HX_FAKE_FETCHMERE_FILE", "../escaped.bin", 1);
    std::remove(m_strLog.c_str());
    EXPECT_EQ(CheckFirmwareUpdate(nullptr, m_Settings, Noon()), 3);
    EXPECT_EQ(Log().find("downloadfiles_char"), std::string::npos);
    EXPECT_FALSE(platform::FileExists(m_strRun + "/escaped.bin"));
}

TEST_F(WebUpdateTest, CheckIsDueAMonthAfterTheLastOne)
{
    // Builds local times, which the fixture has made UTC.
    const auto at = [](int year, int month, int day, int hour) {
        std::tm t{};
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = hour;
        t.tm_isdst = -1;
        return std::mktime(&t);
    };
    // No file: 2008-10-05 counts as the last check.
    EXPECT_TRUE(IsUpdateCheckDue(at(2008, 11, 4, 1)));
    EXPECT_FALSE(IsUpdateCheckDue(at(2008, 11, 4, 0)));
    struct Case {
        const char *year, *month, *day;
        std::time_t now;
        bool due;
    } cases[] = {
        {"2024", "3", "9", at(2024, 4, 8, 1), true},    {"2024", "3", "9", at(2024, 4, 7, 23), false},
        {"2024", "13", "9", at(2008, 11, 4, 1), true},   // no such month: the default date
        {"2023", "2", "29", at(2008, 11, 4, 0), false},  // no such day: the default date
        {"0", "3", "9", at(2008, 4, 8, 1), true},        // year 2008
    };
    for (const Case& c : cases) {
        // The ini is rewritten on every pass, so each case sees only its own year, month and day.
        burntest::WriteFile(gstrDriverIni,
                            "[Check new version]\nCheck save year = " + std::string(c.year) +
                                "\nCheck save month = " + c.month + "\nCheck save day = " + c.day + "\n");
        EXPECT_EQ(IsUpdateCheckDue(c.now), c.due) << c.year << "-" << c.month << "-" << c.day;
    }
}
