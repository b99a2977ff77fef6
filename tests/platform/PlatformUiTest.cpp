// The headless dialog layer: scripts, notifications, timers, data exchange and message boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/UiScript.h"
#include "platform/ui/WindowRegistry.h"

using namespace platform::ui;

namespace {

// Builds dialog `id` with one control of each kind the tests drive. Radios 10 and 12 have their
// last flag set and 11 does not; the radio test shows 12 starting a group of its own, so 10 and 11
// share a group. Button 21 is built disabled, and combo 51 carries CBS_DROPDOWNLIST, so it takes
// only a selection.
DialogTemplate TestTemplate(int id = 100)
{
    DialogTemplate t;
    t.nId = id;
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
        {50, ControlType::ComboBox, ""},
        {51, ControlType::ComboBox, "", true, true, false, false, 0, 0, 0, 0, false, 0, CBS_DROPDOWNLIST},
        {60, ControlType::Static, "Label"},
    };
    return t;
}

// Logs every command as "id:notify" and every WM_ACTIVATE as "activate:wParam" in `events`, so
// tests can check the order of notifications; nNumber is exchanged with edit 30, and nTicks counts
// timer 7.
class CTestDialog : public Dialog {
public:
    explicit CTestDialog(int id = 100) : Dialog(TestTemplate(id)) { }
    std::vector<std::string> events;
    int nNumber = 5;
    int nTicks = 0;

protected:
    // Fills list 40 with two rows and combo 51 with one, and starts timer 7 at 300 ms, before the
    // base runs the initial data exchange; that exchange writes nNumber's 5 into edit 30 and
    // produces the "30:768" event that comes first in every log.
    bool OnInitDialog() override
    {
        AddString(40, "zero");
        AddString(40, "one");
        AddString(51, "first");
        SetTimer(7, 300);
        return Dialog::OnInitDialog();
    }
    bool OnCommand(int id, int notify) override
    {
        events.push_back(std::to_string(id) + ":" + std::to_string(notify));
        return Dialog::OnCommand(id, notify);
    }
    LRESULT WindowProc(std::uint32_t msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_ACTIVATE)
            events.push_back("activate:" + std::to_string(wParam));
        return Dialog::WindowProc(msg, wParam, lParam);
    }
    // KillTimer from inside the handler stops later ticks, so nTicks stays at 3 however long a
    // script waits.
    void OnTimer(unsigned id) override
    {
        ++nTicks;
        if (nTicks == 3)
            KillTimer(id);
    }
    // Moves edit 30's text to and from nNumber; on OK, text that is not a number fails the
    // exchange and the dialog stays open.
    void DoDataExchange(DataExchange& dx) override { dx.Text(30, nNumber); }
};

class PlatformUiTest : public ::testing::Test {
protected:
    // Script, journal and failure are kept by the UI layer across dialogs, so each case empties
    // them; otherwise a step or line left by one test would show up in the next.
    void SetUp() override
    {
        ClearScript();
        ClearJournal();
    }
    // The failure the script should have met; none is left for the suite's check.
    static std::string Failure() { return TakeScriptFailure(); }
};

}  // namespace

TEST_F(PlatformUiTest, ScriptSteps)
{
    std::vector<ScriptStep> steps;
    std::string error;
    // Steps split at ';' and at newlines, and surrounding spaces are trimmed, while "type" keeps
    // the rest of its step as one text. nLine counts steps from 1, not text lines: step index 2
    // has nLine 3 although only one newline precedes it. "box yes" stores IDYES, "box 7" takes 7
    // as it stands, and a bare "activate" gets nId 0.
    ASSERT_TRUE(ParseScript("click 5121; select 40 1\n type 30 two words ;ok;cancel;close;wait 600;box yes;box 7;"
                            "focus 30; activate; activate 5104",
                            steps, error));
    ASSERT_EQ(steps.size(), 12u);
    EXPECT_EQ(steps[2].strText, "two words");
    EXPECT_EQ(steps[2].strSource, "type 30 two words");
    EXPECT_EQ(steps[2].nLine, 3);
    EXPECT_EQ(steps[7].nValue, IDYES);
    EXPECT_EQ(steps[8].nValue, 7);
    EXPECT_EQ(steps[9].kind, ScriptStep::Kind::Focus);
    EXPECT_EQ(steps[10].nId, 0);
    EXPECT_EQ(steps[11].nId, 5104);
    // Each form is rejected with a message: a missing or non-numeric id, an unknown verb, a
    // negative wait, an unknown box answer, an argument on ok, focus without an id, activate 0 and
    // a second activate argument.
    for (const char* bad :
         {"click", "click x", "jump 3", "wait -1", "box maybe", "ok 3", "focus", "activate 0", "activate 1 2"}) {
        EXPECT_FALSE(ParseScript(bad, steps, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    // SetScript parses as well, and returns false for a script that does not parse.
    EXPECT_FALSE(SetScript("frobnicate"));
}

TEST_F(PlatformUiTest, ModalDialogFollowsTheScript)
{
    CTestDialog dlg;
    // The steps act on the modal dialog in order: clicking 11 checks B and clears A in its group,
    // 20 toggles the check box, the typed 42 reaches nNumber through OK's data exchange, and wait
    // 1000 lets timer 7 fire.
    ASSERT_TRUE(SetScript("click 11; click 20; type 30 42; select 40 1; wait 1000; ok"));
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.IsDlgButtonChecked(11), BST_CHECKED);
    EXPECT_EQ(dlg.IsDlgButtonChecked(10), BST_UNCHECKED);
    EXPECT_EQ(dlg.IsDlgButtonChecked(20), BST_CHECKED);
    EXPECT_EQ(dlg.GetCurSel(40), 1);
    EXPECT_EQ(dlg.nNumber, 42);
    EXPECT_EQ(dlg.nTicks, 3);  // 300, 600, 900, then killed
    // The initial data exchange set the edit, which notified.
    EXPECT_EQ(dlg.events, (std::vector<std::string>{"30:768", "11:0", "20:0", "30:768", "40:1", "1:0"}));
    // Only the dialog's open and end lines are kept from the journal; "end 1" records IDOK as the
    // result.
    std::vector<std::string> dialogLines;
    for (const std::string& line : Journal())
        if (line.rfind("dialog ", 0) == 0)
            dialogLines.push_back(line);
    EXPECT_EQ(dialogLines, (std::vector<std::string>{"dialog 100 open \"Test\"", "dialog 100 end 1"}));
}

// A script's writer finds each control of a dialog in the journal, as the dialog's start left it.
TEST_F(PlatformUiTest, TheJournalListsEachControlAsTheDialogOpens)
{
    // Changes states after the base init, and the journal lists them as this init leaves them: C
    // checked, 51 with row 0 selected, 50 hidden, 30 read-only, and a label whose newline and
    // quotes the journal escapes.
    struct CStatesDialog : CTestDialog {
        bool OnInitDialog() override
        {
            CTestDialog::OnInitDialog();
            CheckDlgButton(12, BST_CHECKED);
            SetCurSel(51, 0);
            ShowWindow(50, false);
            ModifyStyle(30, 0, ES_READONLY);
            SetDlgItemText(60, "Two\nlines, \"quoted\"");
            return true;
        }
    } dlg;
    ASSERT_TRUE(SetScript("ok"));
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // Each line gives the dialog id, control id, kind and quoted text, then states such as
    // disabled, hidden or read-only; lists and combos add their row count and selection. Edit 30
    // shows "5" from the initial exchange of nNumber.
    EXPECT_EQ(Journal(),
              (std::vector<std::string>{
                  "dialog 100 open \"Test\"",
                  "control 100 1 button \"OK\"",
                  "control 100 2 button \"Cancel\"",
                  "control 100 10 radio \"A\" unchecked",
                  "control 100 11 radio \"B\" unchecked",
                  "control 100 12 radio \"C\" checked",
                  "control 100 20 check \"Check\" unchecked",
                  "control 100 21 button \"Off\" disabled",
                  "control 100 30 edit \"5\" read-only",
                  "control 100 40 list \"\" rows 2 selected none",
                  "control 100 50 combo \"\" hidden rows 0 selected none",
                  "control 100 51 combo \"first\" list-only rows 1 selected 0 \"first\"",
                  "control 100 60 static \"Two\\nlines, \\\"quoted\\\"\"",
                  "dialog 100 end 1",
              }));
}

TEST_F(PlatformUiTest, RadioGroupsAndFailedDataExchange)
{
    CTestDialog dlg;
    // Clicking 12 leaves 10 checked because they are in different groups. OK's exchange fails on
    // "x1", so nNumber keeps 5 and only the following close ends the dialog, with IDCANCEL.
    ASSERT_TRUE(SetScript("click 10; click 12; type 30 x1; ok; close"));
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);                  // OK refused to end with text that is not a number
    EXPECT_EQ(dlg.IsDlgButtonChecked(10), BST_CHECKED);  // 12 starts a group of its own
    EXPECT_EQ(dlg.IsDlgButtonChecked(12), BST_CHECKED);
    EXPECT_EQ(dlg.nNumber, 5);
}

TEST_F(PlatformUiTest, ADialogWithoutScriptIsClosed)
{
    CTestDialog dlg;
    // With no script there are no steps to run, and DoModal closes the dialog as cancelled.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_FALSE(dlg.IsOpen());
}

TEST_F(PlatformUiTest, ModelessDialogIsDrivenByTheTest)
{
    CTestDialog dlg;
    // Create opens the dialog modeless and returns at once; the test then drives it directly
    // through Select, Click and Wait instead of a script.
    ASSERT_TRUE(dlg.Create());
    EXPECT_TRUE(dlg.IsOpen());
    EXPECT_TRUE(dlg.Select(40, 0));
    // Row 5 does not exist in the two-row list and control 99 does not exist, so both calls are
    // refused.
    EXPECT_FALSE(dlg.Select(40, 5));
    EXPECT_FALSE(dlg.Click(99));
    // Wait moves the dialog's time on: 299 ms is one short of timer 7's 300 ms period, and one
    // more millisecond brings the first tick.
    dlg.Wait(299);
    EXPECT_EQ(dlg.nTicks, 0);
    dlg.Wait(1);
    EXPECT_EQ(dlg.nTicks, 1);
    // Clicking Cancel, id 2, ends the dialog with IDCANCEL; a click after that finds no open
    // dialog and returns false.
    EXPECT_TRUE(dlg.Click(2));
    EXPECT_FALSE(dlg.IsOpen());
    EXPECT_EQ(dlg.Result(), IDCANCEL);
    EXPECT_FALSE(dlg.Click(1));
}

// Each case fails at one step, and the failure text names the step's number, its source text and
// the reason: an unknown control, a disabled button, a step the control's kind does not take, an
// unknown window or a box step while a dialog is open.
TEST_F(PlatformUiTest, AStepThatMatchesNothingFailsTheScript)
{
    struct Case {
        const char* script;
        const char* failure;
    } cases[] = {
        {"click 11; click 99; ok", "step 2 \"click 99\": dialog 100 has no control 99"},
        {"click 21; ok", "step 1 \"click 21\": control 21 is disabled or hidden"},
        {"click 60", "step 1 \"click 60\": control 60 of dialog 100 does not take this step"},
        {"select 40 2", "step 1 \"select 40 2\": control 40 of dialog 100 does not take this step"},
        {"type 51 first", "step 1 \"type 51 first\": control 51 of dialog 100 does not take this step"},
        {"focus 1", "step 1 \"focus 1\": control 1 of dialog 100 does not take this step"},
        {"activate 4242", "step 1 \"activate 4242\": no open dialog 4242 the user can activate"},
        {"box yes; ok", "step 1 \"box yes\": no message box is open, dialog 100 is"},
    };
    for (const Case& c : cases) {
        // Cleared for each case so the search below looks only at this case's lines.
        ClearJournal();
        ASSERT_TRUE(SetScript(c.script));
        CTestDialog dlg;
        // The rest of the script is dropped: the dialog is closed as one whose script ran dry.
        EXPECT_EQ(dlg.DoModal(), IDCANCEL) << c.script;
        EXPECT_EQ(PendingSteps(), 0u) << c.script;
        EXPECT_EQ(Failure(), c.failure) << c.script;
        const auto journal = Journal();
        EXPECT_NE(std::find(journal.begin(), journal.end(), std::string("script failed: ") + c.failure), journal.end())
            << c.script;
    }
    // Only the first failure is kept until it is taken.
    CTestDialog dlg;
    // The second failure is not recorded while the first is still untaken; the first take returns
    // it and the next one returns an empty string.
    ASSERT_TRUE(SetScript("click 99"));
    dlg.DoModal();
    ASSERT_TRUE(SetScript("click 98"));
    dlg.DoModal();
    EXPECT_EQ(Failure(), "step 1 \"click 99\": dialog 100 has no control 99");
    EXPECT_EQ(Failure(), "");
}

TEST_F(PlatformUiTest, StepsNoDialogTookFailTheScript)
{
    // MessageBox consumes only the box step; FailLeftoverSteps turns the first step left over into
    // the failure and drops the rest, so a second call has nothing to fail.
    ASSERT_TRUE(SetScript("box yes; click 5121; ok"));
    EXPECT_EQ(MessageBox(nullptr, "?", "T", MB_YESNO), IDYES);
    FailLeftoverSteps();
    EXPECT_EQ(Failure(), "step 2 \"click 5121\": no dialog or message box took it");
    EXPECT_EQ(PendingSteps(), 0u);
    FailLeftoverSteps();
    EXPECT_EQ(Failure(), "");
}

TEST_F(PlatformUiTest, ADropDownListTakesOnlyASelection)
{
    CTestDialog dlg;
    ASSERT_TRUE(dlg.Create());
    // Typing into drop-down list 51 is refused and leaves its text empty; only Select sets its
    // text, to the chosen row.
    EXPECT_FALSE(dlg.Type(51, "typed"));
    EXPECT_EQ(dlg.GetDlgItemText(51), "");
    EXPECT_TRUE(dlg.Select(51, 0));
    EXPECT_EQ(dlg.GetDlgItemText(51), "first");
    EXPECT_TRUE(dlg.Type(50, "typed"));  // a drop-down combo takes text
    EXPECT_EQ(dlg.GetDlgItemText(50), "typed");
    EXPECT_EQ(dlg.GetStyle(51), CBS_DROPDOWNLIST);
    // The refused Type sent nothing: after the initial event for 30 come only the select on 51 and
    // the typing on 50.
    EXPECT_EQ(dlg.events, (std::vector<std::string>{"30:768", "51:1", "50:5"}));
}

TEST_F(PlatformUiTest, FocusMovesWithItsNotifications)
{
    CTestDialog dlg;
    // The second "focus 30" changes nothing, and the script's ok does not take the focus away from
    // 51.
    ASSERT_TRUE(SetScript("focus 30; focus 30; focus 40; focus 51; ok"));
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // Focus on the control that has it sends nothing; each move tells the one that lost it first.
    EXPECT_EQ(
        dlg.events,
        (std::vector<std::string>{"30:768", std::to_string(30) + ":" + std::to_string(EN_SETFOCUS),
                                  "30:" + std::to_string(EN_KILLFOCUS), "40:" + std::to_string(LBN_SETFOCUS),
                                  "40:" + std::to_string(LBN_KILLFOCUS), "51:" + std::to_string(CBN_SETFOCUS), "1:0"}));
    EXPECT_EQ(dlg.GetFocus(), 51);
}

TEST_F(PlatformUiTest, ActivationSendsWmActivateToBothWindows)
{
    // Dialog 101 is made modeless before the modal one runs, so "activate 101" has an open window
    // to switch to.
    CTestDialog modeless(101);
    ASSERT_TRUE(modeless.Create());
    const HWND hModeless = modeless.GetSafeHwnd();
    CTestDialog modal;
    // The modal dialog is active while it runs; the user clicks the modeless one, then the modal one.
    ASSERT_TRUE(SetScript("activate 101"));
    // The call runs as a step between the two script parts, with the dialog that runs the script,
    // and checks that "activate 101" left the modeless window active.
    AppendScriptCall([&](Dialog& d) {
        EXPECT_EQ(GetActiveWindow(), hModeless);
        EXPECT_EQ(d.GetSafeHwnd(), modal.GetSafeHwnd());
    });
    // A bare activate targets the dialog that runs the script. The first one brings the modal
    // dialog back; the second finds it already active and sends nothing, which is why modal.events
    // holds a single click.
    ASSERT_TRUE(AppendScript("activate; activate; ok"));
    EXPECT_EQ(modal.DoModal(), IDOK);
    const std::string inactive = "activate:" + std::to_string(WA_INACTIVE);
    const std::string click = "activate:" + std::to_string(WA_CLICKACTIVE);
    EXPECT_EQ(modeless.events, (std::vector<std::string>{"30:768", click, inactive}));
    EXPECT_EQ(modal.events, (std::vector<std::string>{"30:768", inactive, click, "1:0"}));
    // A dialog that owns the modal one is disabled while it runs: the user cannot activate it.
    CTestDialog owned;
    ASSERT_TRUE(SetScript("activate 101"));
    // Given an owner, DoModal disables it while running, so "activate 101" fails and the dialog
    // closes as cancelled.
    EXPECT_EQ(owned.DoModal(hModeless), IDCANCEL);
    EXPECT_EQ(Failure(), "step 1 \"activate 101\": no open dialog 101 the user can activate");
    modeless.DestroyWindow();
}

TEST_F(PlatformUiTest, MessageBoxesTakeScriptedOrDefaultAnswers)
{
    // Only the first two boxes get answers: "no" gives IDNO, and "box 2" passes 2 through,
    // IDCANCEL. The later boxes find no steps and take their default button: the first one, or the
    // second under MB_DEFBUTTON2.
    ASSERT_TRUE(SetScript("box no; box 2"));
    EXPECT_EQ(MessageBox(nullptr, "Save?", "Title", MB_YESNO), IDNO);
    EXPECT_EQ(AfxMessageBox("Go on?", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBox(nullptr, "Retry?", "T", MB_RETRYCANCEL), IDRETRY);
    EXPECT_EQ(MessageBox(nullptr, "Sure?", "T", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(AfxMessageBox("Done"), IDOK);
    const auto journal = Journal();
    ASSERT_EQ(journal.size(), 5u);
    EXPECT_EQ(journal[0], "box \"Title\" \"Save?\" [yes no] -> 7");
    // AfxMessageBox takes no caption argument, so its journal line carries a default caption.
    EXPECT_EQ(journal[1], "box \"Halvorin\" \"Go on?\" [ok cancel] -> 2");
}

TEST_F(PlatformUiTest, DialogStepsAreNotTakenByBoxes)
{
    ASSERT_TRUE(SetScript("ok"));
    // The box meets a dialog step first: it takes its default button and leaves the step.
    EXPECT_EQ(MessageBox(nullptr, "?", "T", MB_YESNO), IDYES);
    EXPECT_EQ(PendingSteps(), 1u);
    CTestDialog dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
}

// An unanswered box returns its default button: MB_DEFBUTTON3 picks ignore (5), and MB_DEFBUTTON2
// on a one-button box stays on ok. The icon is journalled after the buttons, and MB_TOPMOST and
// MB_SYSTEMMODAL add nothing to the line.
TEST_F(PlatformUiTest, BoxesJournalTheirButtonsAndIcon)
{
    struct Case {
        unsigned type;
        const char* line;  // unanswered: the default button
    } cases[] = {
        {MB_OK, "[ok] -> 1"},
        {MB_OKCANCEL | MB_ICONWARNING, "[ok cancel] warning -> 1"},
        {MB_ABORTRETRYIGNORE | MB_ICONERROR | MB_DEFBUTTON3, "[abort retry ignore] error -> 5"},
        {MB_YESNOCANCEL | MB_ICONQUESTION, "[yes no cancel] question -> 6"},
        {MB_YESNO | MB_ICONINFORMATION | MB_DEFBUTTON2, "[yes no] information -> 7"},
        {MB_RETRYCANCEL | MB_TOPMOST | MB_SYSTEMMODAL, "[retry cancel] -> 4"},
        {MB_OK | MB_DEFBUTTON2, "[ok] -> 1"},
    };
    for (const Case& c : cases) {
        ClearJournal();
        MessageBox(nullptr, "Text", "Caption", c.type);
        EXPECT_EQ(Journal(), std::vector<std::string>{"box \"Caption\" \"Text\" " + std::string(c.line)});
    }
}

TEST_F(PlatformUiTest, AnAnswerTheBoxHasNoButtonForFailsTheScript)
{
    // "box yes" meets a box with only ok: the box takes its default, the step fails naming the
    // missing button id 6, and the steps after it are dropped.
    ASSERT_TRUE(SetScript("box yes; box cancel; ok"));
    EXPECT_EQ(MessageBox(nullptr, "Done", "T", MB_OK | MB_ICONINFORMATION), IDOK);
    const std::string failure = "step 1 \"box yes\": the box \"T\" \"Done\" [ok] information has no button 6";
    EXPECT_EQ(Failure(), failure);
    // The rest of the script went with it: the next box takes its default button.
    EXPECT_EQ(MessageBox(nullptr, "Go on?", "T", MB_OKCANCEL), IDOK);
    EXPECT_EQ(PendingSteps(), 0u);
    EXPECT_EQ(Journal(),
              (std::vector<std::string>{"script failed: " + failure, "box \"T\" \"Done\" [ok] information -> 1",
                                        "box \"T\" \"Go on?\" [ok cancel] -> 1"}));
}
