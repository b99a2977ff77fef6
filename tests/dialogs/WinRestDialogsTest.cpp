// The device choice, the option file parser and the companion's folder question drawn on Windows,
// played by the scripts of their headless tests: run under wine64 with a display (scripts/wine-run --display), on the
// chip data of the driver folder HALVORIN_TEST_DRIVER names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "companion/SetFolder.h"
#include "dialogs/DeviceSpecified.h"
#include "dialogs/DlgParserOzdXml.h"
#include "dialogs/RestDialogCases.h"
#include "dialogs/WinDrawnDialogFixture.h"
#include "ice/COzDriver.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/UiScript.h"

namespace {

using namespace platform::ui;
namespace fs = std::filesystem;

// Every test's script is checked once more in TearDown, after the base fixture's own TearDown, so
// a script step that failed without a test reading TakeScriptFailure still fails that test.
class WinRestDialogsTest : public wintest::DrawnDialogTest {
protected:
    void TearDown() override
    {
        DrawnDialogTest::TearDown();
        EXPECT_EQ(TakeScriptFailure(), "");
    }

    // The journal lines that start with "box ", in journal order; empty when no message box was
    // shown.
    static std::vector<std::string> Boxes()
    {
        std::vector<std::string> boxes;
        for (const std::string& line : Journal())
            if (line.rfind("box ", 0) == 0)
                boxes.push_back(line);
        return boxes;
    }
};

// Drawn: the dialog's own window with a real child control the user can see, inside the dialog.
void ExpectDrawn(Dialog& d, int id)
{
    const HWND hDlg = d.GetSafeHwnd();
    EXPECT_TRUE(::IsWindowVisible(hDlg));
    const HWND hControl = ::GetDlgItem(hDlg, id);
    ASSERT_NE(hControl, nullptr) << id;
    RECT client{};
    RECT rc{};
    ::GetClientRect(hDlg, &client);
    ::GetWindowRect(hControl, &rc);
    ::MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&rc), 2);
    EXPECT_TRUE(rc.right > rc.left && rc.bottom > rc.top) << id << " has no size";
    // A control with an edge at a negative coordinate or past the client's right or bottom edge is
    // clipped, so it counts as lying outside.
    EXPECT_TRUE(rc.left >= 0 && rc.top >= 0 && rc.right <= client.right && rc.bottom <= client.bottom)
        << id << " lies outside the dialog";
}

TEST_F(WinRestDialogsTest, DeviceChoiceKeepsOneRadio)
{
    CDeviceSpecified dlg;
    dlg.Setup(&DevOZ4710ICE, 3);
    // The four radios' states collect as decimal digits, IDC_DEVICE_1 first: only the second radio
    // checked gives 0100, which is 100. Leading zeros vanish, so only the fourth checked gives 1.
    int checked = 0;
    ASSERT_TRUE(SetScript(resttest::kDeviceChoiceClicks));
    AppendScriptCall([&](Dialog& d) {
        ExpectDrawn(d, IDOK);
        wchar_t caption[64] = {};
        ::GetWindowTextW(d.GetSafeHwnd(), caption, 64);
        EXPECT_STREQ(caption, L"Select Debug Device");
        for (int id = IDC_DEVICE_1; id <= IDC_DEVICE_4; ++id) {
            ExpectDrawn(d, id);
            checked = checked * 10 + (::IsDlgButtonChecked(d.GetSafeHwnd(), id) == BST_CHECKED ? 1 : 0);
        }
    });
    AppendScript("ok");
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.Selection(), resttest::kDeviceChoiceSelection);
    EXPECT_EQ(checked, resttest::kDeviceChoiceChecked);
}

TEST_F(WinRestDialogsTest, ParserSavesToTheChosenFileOnly)
{
    const std::string driver = std::getenv("HALVORIN_TEST_DRIVER");
    const std::string target = fs::path(s_strProject).parent_path().generic_string() + "/saved.ozd";
    {
        // The chip's option file from the driver folder is copied to the target before the dialog
        // opens, so the save has a file of that name to write.
        std::ifstream in(fs::path(driver) / "lib/Option/OZ51F20.ozd");
        std::ofstream(target) << in.rdbuf();
    }
    CDlgParserOzdXml dlg;
    ASSERT_TRUE(SetScript(resttest::ParserSaveScript(target)));
    AppendScriptCall([&](Dialog& d) {
        ExpectDrawn(d, IDC_PARSER_SOURCE);
        EXPECT_TRUE(d.GetDlgItemText(IDC_PARSER_SOURCE).ends_with("OZ51F20.ozd"));
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(d.GetSafeHwnd(), IDC_PARSER_SAVE_FOLDER)));
        EXPECT_EQ(::IsDlgButtonChecked(d.GetSafeHwnd(), IDC_PARSER_SAVE_FILE), BST_CHECKED);
    });
    AppendScript("ok");
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // A format-error box comes first and the save's OK box last, so at least one box must have
    // been shown.
    const auto boxes = Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.front().find("File Format error"), std::string::npos);
    EXPECT_NE(boxes.back().find("Save File OK"), std::string::npos);
    std::stringstream saved;
    saved << std::ifstream(target).rdbuf();
    // The saved target must hold a <FlowControl> element, so the save's text reached the chosen
    // file.
    EXPECT_NE(saved.str().find("<FlowControl>"), std::string::npos);
}

// The folder comes through the browser ("..."), then OK takes it.
TEST_F(WinRestDialogsTest, FolderQuestionTakesTheBrowsedFolder)
{
    const std::string folder = fs::path(s_strProject).generic_string();
    SetFolder dlg;
    dlg.m_strPrompt = "Driver folder";
    // The script first clicks 1001 and types the folder into control 100. The first script call
    // checks control 100 on the dialog that is open at that point, and the first "ok" closes it.
    ASSERT_TRUE(SetScript("click 1001; type 100 " + folder));
    AppendScriptCall([](Dialog& d) { ExpectDrawn(d, 100); });
    AppendScript("ok");
    // This call runs after the first "ok" and before the second. It finds every control of the
    // folder question drawn, with the typed folder in its path field.
    AppendScriptCall([&](Dialog& d) {
        for (const int id : std::initializer_list<int>{SetFolder::IDC_PROMPT, SetFolder::IDC_PATH,
                                                       SetFolder::IDC_BROWSE, IDOK, IDCANCEL})
            ExpectDrawn(d, id);
        EXPECT_EQ(d.GetDlgItemText(SetFolder::IDC_PATH), folder);
    });
    AppendScript("ok");
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_strFolder, folder);
}

}  // namespace
