// The target set-up dialog and the settings pages with few controls: page-lock mode, update, LCD and
// the hidden ADC page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestEnv.h"
#include "chipdb/IcInfo.h"
#include "common/HostRecords.h"
#include "core/session/COzmiInfo.h"
#include "core/session/DriverState.h"
#include "core/session/ProjectOptionFile.h"
#include "core/session/ProjectPaths.h"
#include "dialogs/DialogFixture.h"
#include "dialogs/DialogLaunchers.h"
#include "dialogs/DlgPageADC.h"
#include "dialogs/DlgPageLCD.h"
#include "dialogs/DlgPageLock.h"
#include "dialogs/DlgPageUpdate.h"
#include "dialogs/DlgSetting.h"
#include "dialogs/DlgTargetSetup.h"
#include "dialogs/LcdLink.h"
#include "ice/IceTestSupport.h"
#include "ice/SharedDeviceTable.h"
#include "ice/transport/SimSocketTransport.h"
#include "platform/Clock.h"
#include "platform/FileFault.h"
#include "platform/Path.h"
#include "platform/proc/StartProgram.h"
#include "platform/ui/UiScript.h"
#include "platform/ui/WindowRegistry.h"
#include "platform/window/PublishedWindow.h"
#include "platform/window/Window.h"

HX_EXPORT std::int32_t DllHx3Cap(DWORD nCode, void* argv);

using namespace dialogtest;
using namespace platform::ui;

namespace {

class PageTest : public DialogTest {
protected:
    // Opens the settings dialog, selects a tab, runs `check` on the page of that template, cancels.
    void OnPage(int tab, int templateId, const std::string& script, std::function<void(Dialog&)> check)
    {
        SetScript("select 5109 " + std::to_string(tab) + (script.empty() ? "" : "; " + script));
        AppendScriptCall([templateId, check](Dialog&) { check(Open(templateId)); });
        AppendScript("cancel");
        RunSettingDialog();
    }
};

}  // namespace

TEST_F(PageTest, TargetSetupShowsTheOptionValues)
{
    struct Case {
        HostOptionValues values;
        int port, baud, code, memory;
    } cases[] = {
        {{1, 115200, 0x700}, 0, 16, 0, 0},
        {{0, 19201, 3}, -1, -1, 1, 1},
        {{4, 300, 0x702}, 3, 0, 0, 1},
    };
    for (const Case& c : cases) {
        _gDrvState.OptValues = c.values;
        AppendScriptCall([&](Dialog& d) {
            EXPECT_EQ(d.GetCurSel(IDC_SETUP_PORT), c.port);
            EXPECT_EQ(d.GetCurSel(IDC_SETUP_BAUD), c.baud);
            EXPECT_EQ(d.IsDlgButtonChecked(IDC_SETUP_CACHE_CODE), c.code);
            EXPECT_EQ(d.IsDlgButtonChecked(IDC_SETUP_CACHE_MEMORY), c.memory);
            EXPECT_FALSE(d.IsWindowEnabled(IDC_SETUP_PORT));
            EXPECT_FALSE(d.IsWindowVisible(IDC_SETUP_CACHE_CODE));
        });
        EXPECT_EQ(RunTargetSetupDialog(), IDCANCEL);
        EXPECT_EQ(_gDrvState.OptValues.nOptBaud, c.values.nOptBaud);
    }
}

TEST_F(PageTest, CacheMemoryReachesTheFileAndOnOkTheIdeProject)
{
    char options[HOST_OPTION_TEXT_MIN] = "-S2 -B9600 -O3";
    std::string driver = gstrDriverPath;
    std::string project = gstrProjectBase;
    HostCapRecord cap{};
    cap.pszDriverPath = driver.data();
    cap.pszOptions = options;
    cap.pszProjectFile = project.data();
    // Cancel leaves the session's bits and the option file as they were.
    setuptest::WriteText(OptionFile(), "[Project Data state]\r\nICE_MESS = 1\r\nCache_MEM = 1\r\n");
    ASSERT_TRUE(SetScript("click 1013; cancel"));
    EXPECT_EQ(DllHx3Cap(1, &cap), 0);
    EXPECT_STREQ(options, "-S2 -B9600 -O3");
    EXPECT_EQ(_gDrvState.OptValues.dwOptFlags, 3u);
    EXPECT_EQ(setuptest::ReadText(OptionFile()), "[Project Data state]\r\nICE_MESS = 1\r\nCache_MEM = 1\r\n");
    ASSERT_TRUE(SetScript("click 1013; click 1013; click 1013; ok"));
    EXPECT_EQ(DllHx3Cap(1, &cap), 1);
    EXPECT_STREQ(options, "-S2 -B9600 -O1");
    EXPECT_EQ(Key(kSectionDataState, kKeyCacheMem), "0");

    // A key that cannot be written at OK is told; the option string still reaches the IDE.
    const std::string file = std::filesystem::canonical(OptionFile()).string();
    const std::string written = setuptest::ReadText(OptionFile());
    {
        platform::ScopedFileStepHook readOnly([&](platform::FileStep, const std::string& path) {
            return path == file || path == platform::FolderOf(file, false);
        });
        ClearJournal();
        ASSERT_TRUE(SetScript("click 1013; ok; box ok"));
        EXPECT_EQ(DllHx3Cap(1, &cap), 1);
    }
    EXPECT_STREQ(options, "-S2 -B9600 -O3");
    EXPECT_EQ(setuptest::ReadText(OptionFile()), written);
    const std::string said = g_OzmiInfo.FormatText("SettingNotSaved", "", OptionFile());
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(std::vector<std::string>{setuptest::BoxOf(said)}, Boxes());
}

TEST_F(PageTest, PageLockModesExcludeEachOther)
{
    _gIcInfo.PageLock.Enable = 1;
    setuptest::WriteText(OptionFile(), "[Project Data state]\nICE_MESS = 1\n");
    struct Case {
        const char* clicks;
        int end4K, twelveK;
        const char* keyEnd4K;
        const char* key12K;
    } cases[] = {
        {"click 5175", 1, 0, "1", "1"},
        {"click 5176", 0, 1, "0", "0"},
        {"click 5176; click 5176", 0, 1, "0", "0"},
        {"click 5176; click 5175; click 5175", 1, 0, "1", "1"},
    };
    for (const Case& c : cases) {
        g_OzmiInfo.m_bPageLock12K = 0;
        g_OzmiInfo.m_bPageLockEnd4K = 0;
        OnPage(1, 5154, c.clicks, [&](Dialog& page) {
            EXPECT_EQ(page.IsDlgButtonChecked(5175), c.end4K) << c.clicks;
            EXPECT_EQ(page.IsDlgButtonChecked(5176), c.twelveK) << c.clicks;
        });
        EXPECT_EQ(g_OzmiInfo.m_bPageLockEnd4K, c.end4K) << c.clicks;
        EXPECT_EQ(g_OzmiInfo.m_bPageLock12K, c.twelveK) << c.clicks;
        EXPECT_EQ(Key(kSectionFunctionEnable, kKeyPageLockEnd4K), c.keyEnd4K) << c.clicks;
        EXPECT_EQ(Key(kSectionFunctionEnable, kKeyPageLock12K), c.key12K) << c.clicks;
    }
    // Without a project option file only the flags change: the page makes no file.
    RemoveOptionFile();
    CDlgPageLock page;
    ASSERT_TRUE(page.Create());
    EXPECT_TRUE(page.Click(IDC_PAGELOCK_12K));
    EXPECT_EQ(g_OzmiInfo.m_bPageLock12K, 1);
    EXPECT_EQ(g_OzmiInfo.m_bPageLockEnd4K, 0);
    EXPECT_FALSE(OptionFileExists());
}

TEST_F(PageTest, AdcPageTicksUnseen)
{
    AppendScript("wait 900");
    AppendScriptCall([](Dialog&) {
        auto& adc = dynamic_cast<CDlgPageADC&>(Open(IDD_PAGE_ADC));
#ifdef _WIN32
        // The system's timer runs on the real clock from the page's creation, and a busy machine
        // stretches the wait: the page ticked, how often is not fixed.
        EXPECT_GE(adc.Ticks(), 1u);
#else
        EXPECT_EQ(adc.Ticks(), 3u);
#endif
        EXPECT_FALSE(adc.IsWindowVisible());
    });
    AppendScript("click 5090");  // unreachable: the page is never shown
    RunSettingDialog();
    EXPECT_EQ(TakeScriptFailure(), "step 1 \"click 5090\": control 5090 is disabled or hidden");
}

TEST_F(PageTest, UpdatePageShowsTheBoardAndUpdatesIt)
{
    std::ifstream in(std::string(HX_SOURCE_DIR) + "/sim/board/profiles/OZ51F20.profile");
    std::stringstream profile;
    profile << in.rdbuf();
    CSimBoards boards({profile.str()});
    ASSERT_TRUE(boards.Ready());
    const std::string noDevice = Text("DlgPageUpdate_NoDevice");

    // No board: the page says so each time it is shown.
    IceLibSetTransport(std::make_shared<CSimSocketTransport>(std::vector<IceDrive>{}));
    OnPage(2, IDD_PAGE_UPDATE, "", [&](Dialog& page) {
        EXPECT_EQ(page.GetDlgItemText(IDC_UPDATE_FW_VERSION), noDevice);
        EXPECT_EQ(page.GetDlgItemText(IDC_UPDATE_DRIVER_VERSION), "V" + g_OzmiInfo.GetDriverVersion());
        EXPECT_EQ(page.GetDlgItemText(IDC_UPDATE_BUTTON), Text("DlgPageUpdate_UpdateFirmwareVersion"));
    });

    IceLibSetTransport(std::make_shared<CSimSocketTransport>(ParseSimBoardList(boards.BoardList().c_str())));
    OnPage(2, IDD_PAGE_UPDATE, "",
           [&](Dialog& page) { EXPECT_EQ(page.GetDlgItemText(IDC_UPDATE_FW_VERSION), "V3.b9"); });

    // The board started in update mode takes the driver folder's firmware after the question.
    boards.Ctl(0, "replug update");
    OnPage(2, IDD_PAGE_UPDATE, "click 5051", [](Dialog&) {});
    EXPECT_EQ(boards.Ctl(0, "dump fw 8221 3"), std::string("\xC0\x95\x03", 3));
    const auto boxes = BoxLines();
    ASSERT_FALSE(boxes.empty());
    // The question in the message table's words shows the versions as every other place does.
    const auto question =
        std::find_if(boxes.begin(), boxes.end(), [](const std::string& b) { return b.find("[ok cancel]") != b.npos; });
    ASSERT_NE(question, boxes.end());
    EXPECT_NE(question->find("3.b9"), std::string::npos) << *question;
    EXPECT_NE(question->find("3.c0"), std::string::npos) << *question;
    EXPECT_NE(boxes.back().find("updated successfully"), std::string::npos);

    // A firmware file that is missing, or no file named at all, is refused before any board.
    g_OzmiInfo.m_Settings.FirmwareFile = "Missing.bin";
    ClearJournal();
    OnPage(2, IDD_PAGE_UPDATE, "click 5051", [](Dialog&) {});
    g_OzmiInfo.m_Settings.FirmwareFile = "";
    OnPage(2, IDD_PAGE_UPDATE, "click 5051", [](Dialog&) {});
    EXPECT_EQ(BoxLines(),
              (std::vector<std::string>{"box \"Halvorin\" \"No File!\" [ok] -> 1",
                                        "box \"Halvorin\" \"No File!\" [ok] -> 1"}));
    IceLibSetTransport(nullptr);
    SharedDeviceTable().Detach();
}

namespace {

class LcdPageTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        ::setenv("HALVORIN_WINDOWS_DIR", (m_strRun + "/win").c_str(), 1);
        platform::proc::SetStartHook([this](const std::string& program, const std::vector<std::string>& args) {
            m_Starts.push_back(program + " " + (args.empty() ? "" : args[0]));
            return false;
        });
    }
    void TearDown() override
    {
        platform::proc::SetStartHook(nullptr);
        ::unsetenv("HALVORIN_WINDOWS_DIR");
        DialogTest::TearDown();
    }
    // The LCD page of the settings dialog (tab 1 for this chip).
    void OnLcdPage(const std::string& script, std::function<void(Dialog&)> check = {})
    {
        SetScript("select 5109 1" + (script.empty() ? "" : "; " + script));
        if (check)
            AppendScriptCall([check](Dialog&) { check(Open(IDD_PAGE_LCD)); });
        AppendScript("cancel");
        m_nResult = RunSettingDialog();
        m_bClosedByPage = DropClosingCancel();
    }

    std::vector<std::string> m_Starts;
    int m_nResult = 0;
    bool m_bClosedByPage = false;
};

}  // namespace

TEST_F(LcdPageTest, OpeningReadsTheKeysAndWritesTheTimer)
{
    RemoveOptionFile();
    bLcdView = 0;
    OnLcdPage("", [&](Dialog& page) {
        EXPECT_EQ(page.IsDlgButtonChecked(IDC_LCD_VIEW), BST_CHECKED);  // no LCD_VIEW counts as on
        EXPECT_EQ(page.GetDlgItemText(IDC_LCD_FILE), gstrProjectBase + ".LCD");
        EXPECT_EQ(page.GetDlgItemText(IDC_LCD_PAT), gstrDriverFolder + "/lib/Pat/ICEBM.PAT");
        EXPECT_FALSE(page.IsWindowEnabled(IDC_LCD_TIMER));
        EXPECT_TRUE(page.IsWindowEnabled(IDC_LCD_EDIT));
        EXPECT_EQ(page.GetDlgItemText(IDC_LCD_EDIT), Text("DlgPageLCD_EditLCDFile"));
    });
    EXPECT_EQ(bLcdView, 1);
    EXPECT_EQ(Key(kSectionLcdState, kKeyLcdTimer), "50");
    EXPECT_EQ(Key(kSectionLcdState, kKeyLcdLcdPath), "");  // defaults are not written back

    setuptest::WriteText(OptionFile(), "[Project LCD state]\nLCD_VIEW = 0\nLCD_TIMER = 120\n");
    _gIcInfo.LCD_SIZE = 0;
    OnLcdPage("", [&](Dialog& page) {
        EXPECT_EQ(page.IsDlgButtonChecked(IDC_LCD_VIEW), BST_UNCHECKED);
        for (int id : {IDC_LCD_EDIT, IDC_LCD_VIEW, IDC_LCD_FILE, IDC_LCD_PAT})
            EXPECT_FALSE(page.IsWindowEnabled(id)) << id;
    });
    EXPECT_EQ(Key(kSectionLcdState, kKeyLcdTimer), "120");
}

TEST_F(LcdPageTest, ClicksAndBrowsingWriteTheirKeys)
{
    // The General page, made first, wrote the missing LCD_VIEW back from the switch (off): the box
    // shows off, and the click turns the view on.
    const std::string chosen = m_strProject + "/other.lcd";
    OnLcdPage("click 5029; click 5049; cancel; click 5046; type 1152 " + chosen + "; ok");
    EXPECT_EQ(bLcdView, 1);
    EXPECT_EQ(Key(kSectionLcdState, kKeyLcdView), "1");
    EXPECT_EQ(Key(kSectionLcdState, kKeyLcdLcdPath), gstrProjectBase + ".LCD");  // Cancel keeps the path
    EXPECT_EQ(Key(kSectionLcdState, kKeyLcdPatPath), chosen);
}

TEST_F(LcdPageTest, EditLcdFileLinksTheEditorAndClosesTheDialogs)
{
    platform::FakeClock clock;
    platform::ScopedClock useClock(clock);
    std::vector<std::string> received;
    // The link's messages only: a real window also gets the system's own (activation).
    platform::win::Window editor(LCD_EDITOR_TITLE, [&](HWND, std::uint32_t msg, WPARAM w, LPARAM) {
        if (msg >= WM_USER)
            received.push_back(std::to_string(msg - WM_USER) + ":" + std::to_string(w));
        return LRESULT{1};
    });
    int optionsClosed = 0;
    platform::win::Window main("IDE", [](HWND, std::uint32_t, WPARAM, LPARAM) { return LRESULT{0}; });
    platform::win::Window options("Options", [&](HWND, std::uint32_t msg, WPARAM, LPARAM) {
        optionsClosed += msg == WM_CLOSE;
        return LRESULT{0};
    });
    SetWindowOwner(options.Handle(), main.Handle());
    platform::ui::SetActiveWindow(options.Handle());

    OnLcdPage("click 5025");
    EXPECT_EQ(m_nResult, IDCANCEL);
    EXPECT_TRUE(m_bClosedByPage);  // not by the script's cancel
    platform::win::DispatchPostedMessages();
    EXPECT_EQ(optionsClosed, 1);
    ASSERT_EQ(m_Starts.size(), 1u);
    EXPECT_EQ(m_Starts[0], gstrDriverFolder + "/Segwright.exe " + gstrProjectBase + ".LCD");
    const std::string ownerNumber = platform::Format("%X", platform::win::WindowNumber(main.Handle()));
    const std::string pattern = gstrDriverFolder + "/lib/Pat/ICEBM.PAT";
    ASSERT_EQ(received.size(), 5u);
    EXPECT_EQ(received[0].substr(0, 2), "8:");
    EXPECT_EQ(received[1], "9:" + std::to_string(ownerNumber.size()));
    EXPECT_EQ(received[2].substr(0, 2), "5:");
    EXPECT_EQ(received[3], "6:" + std::to_string(gstrProjectFolder.size() + 1));
    EXPECT_EQ(received[4], "10:" + std::to_string(pattern.size() + 1));
    EXPECT_EQ(clock.SleptMs(), 1800u);
    EXPECT_EQ(Key(kSectionLcdState, kKeyLcdPatPath), pattern);
    EXPECT_EQ(GetLcdStartCounter(), 1);

    // Opened from the host's main window itself, the page closes only the settings dialog.
    received.clear();
    platform::ui::SetActiveWindow(main.Handle());
    optionsClosed = 0;
    OnLcdPage("click 5025");
    EXPECT_EQ(m_nResult, IDCANCEL);
    platform::win::DispatchPostedMessages();
    EXPECT_EQ(optionsClosed, 0);
    // A new page: the segments are made afresh. An editor the stored number finds (a window of this
    // process is found so only on Windows) is taken for a live one and also gets its file name.
    const bool bFound = platform::win::WindowFromNumber(platform::win::WindowNumber(editor.Handle())) != nullptr;
    ASSERT_EQ(received.size(), bFound ? 6u : 5u);
    if (bFound) {
        EXPECT_EQ(received[5].substr(0, 2), "4:");
    }
    SetWindowOwner(options.Handle(), nullptr);
}

namespace {

// An editor of another process: a published "LCD Editor" window answering on its own thread, and what
// it was sent of the link's messages ("number:wParam").
class CServedEditor {
public:
    CServedEditor()
        : m_Window(LCD_EDITOR_TITLE, [this](HWND, std::uint32_t msg, WPARAM w, LPARAM) {
              if (msg >= WM_USER && msg <= WM_USER + 10) {
                  std::lock_guard lock(m_Mutex);
                  m_Got.push_back(std::to_string(msg - WM_USER) + ":" + std::to_string(w));
              }
              return LRESULT{1};
          })
    {
        m_Thread = std::thread([this] { m_Window.Serve(); });
    }
    ~CServedEditor()
    {
        m_Window.Quit();
        m_Thread.join();
    }
    std::uint32_t Number() const { return m_Window.Number(); }
    std::vector<std::string> Got()
    {
        std::lock_guard lock(m_Mutex);
        return m_Got;
    }

private:
    std::mutex m_Mutex;
    std::vector<std::string> m_Got;
    platform::win::PublishedWindow m_Window;
    std::thread m_Thread;
};

}  // namespace

TEST_F(LcdPageTest, ALiveEditorIsReattachedWithItsStoredLinkNumber)
{
    platform::FakeClock clock;
    platform::ScopedClock useClock(clock);
    CServedEditor editor;
    setuptest::WriteText(
        OptionFile(), platform::Format("[Project LCD state]\nLCD win hwnd = %x\nLCD TicK = 4242\n", editor.Number()));
    OnLcdPage("click 5025");
    EXPECT_EQ(m_nResult, IDCANCEL);
    EXPECT_TRUE(m_Starts.empty());  // no second editor
    EXPECT_EQ(GetLcdLinkNumber(), 4242);
    const std::string lcd = gstrProjectBase + ".LCD";
    const std::string pattern = gstrDriverFolder + "/lib/Pat/ICEBM.PAT";
    const std::vector<std::string> got = editor.Got();
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0], "8:4242");
    EXPECT_EQ(got[1].substr(0, 2), "9:");
    EXPECT_EQ(got[2].substr(0, 2), "5:");
    EXPECT_EQ(got[3], "6:" + std::to_string(gstrProjectFolder.size() + 1));
    EXPECT_EQ(got[4], "10:" + std::to_string(pattern.size() + 1));
    EXPECT_EQ(got[5], "4:" + std::to_string(lcd.size()));  // only a re-attach names the LCD file
    EXPECT_EQ(clock.SleptMs(), 2100u);
    EXPECT_EQ(Key(kSectionLcdState, kKeyLcdTick), "4242");
    EXPECT_TRUE(platform::FileExists(lcd));  // made, holding the chip name, before the editor is told
}
