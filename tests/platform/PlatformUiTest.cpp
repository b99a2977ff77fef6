// The headless dialog layer: scripts, notifications, timers, data exchange and message boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/UiScript.h"

using namespace platform::ui;

namespace {

DialogTemplate TestTemplate()
{
    DialogTemplate t;
    t.nId = 100;
    t.strTitle = "Test";
    t.controls = {
        {1, ControlType::DefPushButton, "OK"},
        {2, ControlType::PushButton, "Cancel"},
        {10, ControlType::RadioButton, "A", true, true, true, true},
        {11, ControlType::RadioButton, "B", true, true, true, false},
        {12, ControlType::RadioButton, "C", true, true, true, true},
        {20, ControlType::CheckBox, "Check", true, true, true},
        {21, ControlType::PushButton, "Off", false},
        {30, ControlType::Edit, ""},
        {40, ControlType::ListBox, ""},
    };
    return t;
}

class CTestDialog : public Dialog {
public:
    CTestDialog() : Dialog(TestTemplate()) { }
    std::vector<std::string> events;
    int nNumber = 5;
    int nTicks = 0;

protected:
    bool OnInitDialog() override
    {
        AddString(40, "zero");
        AddString(40, "one");
        SetTimer(7, 300);
        return Dialog::OnInitDialog();
    }
    bool OnCommand(int id, int notify) override
    {
        events.push_back(std::to_string(id) + ":" + std::to_string(notify));
        return Dialog::OnCommand(id, notify);
    }
    void OnTimer(unsigned id) override
    {
        ++nTicks;
        if (nTicks == 3)
            KillTimer(id);
    }
    void DoDataExchange(DataExchange& dx) override { dx.Text(30, nNumber); }
};

class PlatformUiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearScript();
        ClearJournal();
    }
};

}  // namespace

TEST_F(PlatformUiTest, ScriptSteps)
{
    std::vector<ScriptStep> steps;
    std::string error;
    ASSERT_TRUE(ParseScript("click 5121; select 40 1\n type 30 two words ;ok;cancel;close;wait 600;box yes;box 7",
                            steps, error));
    ASSERT_EQ(steps.size(), 9u);
    EXPECT_EQ(steps[2].strText, "two words");
    EXPECT_EQ(steps[7].nValue, IDYES);
    EXPECT_EQ(steps[8].nValue, 7);
    for (const char* bad : {"click", "click x", "jump 3", "wait -1", "box maybe", "ok 3"}) {
        EXPECT_FALSE(ParseScript(bad, steps, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_FALSE(SetScript("frobnicate"));
}

TEST_F(PlatformUiTest, ModalDialogFollowsTheScript)
{
    CTestDialog dlg;
    ASSERT_TRUE(SetScript("click 11; click 20; click 21; type 30 42; select 40 1; wait 1000; ok"));
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.IsDlgButtonChecked(11), BST_CHECKED);
    EXPECT_EQ(dlg.IsDlgButtonChecked(10), BST_UNCHECKED);
    EXPECT_EQ(dlg.IsDlgButtonChecked(20), BST_CHECKED);
    EXPECT_EQ(dlg.GetCurSel(40), 1);
    EXPECT_EQ(dlg.nNumber, 42);
    EXPECT_EQ(dlg.nTicks, 3);  // 300, 600, 900, then killed
    // The disabled button was not reachable; the initial data exchange set the edit, which notified.
    EXPECT_EQ(dlg.events, (std::vector<std::string>{"30:768", "11:0", "20:0", "30:768", "40:1", "1:0"}));
    const auto journal = Journal();
    EXPECT_EQ(journal.front(), "dialog 100 open \"Test\"");
    EXPECT_NE(std::find(journal.begin(), journal.end(), "dialog 100 refused a step"), journal.end());
    EXPECT_EQ(journal.back(), "dialog 100 end 1");
}

TEST_F(PlatformUiTest, RadioGroupsAndFailedDataExchange)
{
    CTestDialog dlg;
    ASSERT_TRUE(SetScript("click 10; click 12; type 30 x1; ok; close"));
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);                  // OK refused to end with text that is not a number
    EXPECT_EQ(dlg.IsDlgButtonChecked(10), BST_CHECKED);  // 12 starts a group of its own
    EXPECT_EQ(dlg.IsDlgButtonChecked(12), BST_CHECKED);
    EXPECT_EQ(dlg.nNumber, 5);
}

TEST_F(PlatformUiTest, ADialogWithoutScriptIsClosed)
{
    CTestDialog dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_FALSE(dlg.IsOpen());
}

TEST_F(PlatformUiTest, ModelessDialogIsDrivenByTheTest)
{
    CTestDialog dlg;
    ASSERT_TRUE(dlg.Create());
    EXPECT_TRUE(dlg.IsOpen());
    EXPECT_TRUE(dlg.Select(40, 0));
    EXPECT_FALSE(dlg.Select(40, 5));
    EXPECT_FALSE(dlg.Click(99));
    dlg.Wait(299);
    EXPECT_EQ(dlg.nTicks, 0);
    dlg.Wait(1);
    EXPECT_EQ(dlg.nTicks, 1);
    EXPECT_TRUE(dlg.Click(2));
    EXPECT_FALSE(dlg.IsOpen());
    EXPECT_EQ(dlg.Result(), IDCANCEL);
    EXPECT_FALSE(dlg.Click(1));
}

TEST_F(PlatformUiTest, MessageBoxesTakeScriptedOrDefaultAnswers)
{
    ASSERT_TRUE(SetScript("box no; box 2"));
    EXPECT_EQ(MessageBox(nullptr, "Save?", "Title", MB_YESNO), IDNO);
    EXPECT_EQ(AfxMessageBox("Go on?", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBox(nullptr, "Retry?", "T", MB_RETRYCANCEL), IDRETRY);
    EXPECT_EQ(MessageBox(nullptr, "Sure?", "T", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(AfxMessageBox("Done"), IDOK);
    const auto journal = Journal();
    ASSERT_EQ(journal.size(), 5u);
    EXPECT_EQ(journal[0], "box \"Title\" \"Save?\" -> 7");
    EXPECT_EQ(journal[1], "box \"Halvorin\" \"Go on?\" -> 2");
}

TEST_F(PlatformUiTest, BoxAnswersAreNotTakenByDialogs)
{
    ASSERT_TRUE(SetScript("box yes; ok"));
    CTestDialog dlg;
    // The dialog meets a box step first: it cannot use it and is closed.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(MessageBox(nullptr, "?", "T", MB_YESNO), IDYES);
    EXPECT_EQ(PendingSteps(), 1u);
}
