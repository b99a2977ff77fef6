// The headless dialog layer as the option dialogs use it: pages owned by a modal dialog, tab
// notifications, posted messages, list-view drawing, sorted combo boxes, procedure dialogs, file
// dialogs and picture sizes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/TempFolder.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/Picture.h"
#include "platform/ui/ProcDialog.h"
#include "platform/ui/UiScript.h"
#include "platform/ui/WindowRegistry.h"
#include "platform/window/Window.h"

using namespace platform::ui;

namespace {

// A page with one push button whose id the constructor takes; it logs each command, show or hide
// and timer tick to `events`, so a test can see which script steps reached it and in what order.
class CPage : public Dialog {
public:
    CPage(int id, int buttonId)
        : Dialog(DialogTemplate{id,
                                "",
                                100,
                                50,
                                "",
                                0,
                                {{buttonId, ControlType::PushButton, "Go", true, true, false, false, 5, 5, 40, 12}},
                                false})
    {
    }
    // The page's events in arrival order, for example "show", "cmd 60", "timer", "hide".
    std::vector<std::string> events;

protected:
    bool OnInitDialog() override
    {
        // The script's "wait 300" lets this timer fire once on each page, hidden or shown, which
        // puts a "timer" entry in both pages' logs.
        SetTimer(3, 300);
        return true;
    }
    bool OnCommand(int id, int notify) override
    {
        // Only the control id is logged; the notify code is ignored.
        events.push_back("cmd " + std::to_string(id));
        return true;
    }
    void OnShowWindow(bool show) override { events.push_back(show ? "show" : "hide"); }
    void OnTimer(unsigned id) override { events.push_back("timer"); }
};

// A modal dialog with OK and tab control 50, owning page A (template 901, button 60) and page B
// (template 902, button 61); the page windows are made in OnInitDialog and swapped in OnNotify
// when the tab changes.
class CTabDialog : public Dialog {
public:
    CTabDialog()
        : Dialog(DialogTemplate{900,
                                "Tabs",
                                200,
                                150,
                                "",
                                0,
                                {{1, ControlType::DefPushButton, "OK"},
                                 {50, ControlType::TabControl, "", true, true, false, false, 4, 4, 190, 120}}}),
          m_A(901, 60), m_B(902, 61)
    {
    }
    // The pages are members, so the objects outlive the modal loop, while their windows close
    // together with the dialog.
    CPage m_A;
    CPage m_B;
    std::vector<std::string> events;

protected:
    bool OnInitDialog() override
    {
        InsertString(50, 0, "A");
        InsertString(50, 1, "B");
        // Tab 0 is selected before the pages exist, so the first tab and the shown page agree from
        // the start.
        SetCurSel(50, 0);
        // Creating a page on the dialog's handle makes the dialog its owner: the first test counts
        // two owned dialogs and checks that B names this dialog as its owner.
        m_A.Create(GetSafeHwnd());
        m_B.Create(GetSafeHwnd());
        // Only A is shown; B stays hidden until the tab changes, so a click on button 61 is
        // refused until then.
        m_A.ShowWindow(true);
        return true;
    }
    LRESULT OnNotify(int id, NotifyInfo& info) override
    {
        events.push_back("notify " + std::to_string(static_cast<int>(info.code)));
        // Each page shows only when its tab is current: for selection 1, A gets "hide" and B gets
        // "show".
        if (info.code == TCN_SELCHANGE) {
            m_A.ShowWindow(GetCurSel(50) == 0);
            m_B.ShowWindow(GetCurSel(50) == 1);
        }
        return 0;
    }
};

// Clears the script queue and the journal before each test, so no step or journal line left by an
// earlier test reaches this one.
class UiLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearScript();
        ClearJournal();
    }
};

}  // namespace

TEST_F(UiLayerTest, StepsReachTheVisiblePageOnlyAndPagesEndWithTheirOwner)
{
    CTabDialog dlg;
    // A step the modal dialog takes itself, to see whether it lands.
    const auto performs = [](Dialog& d, const char* text) {
        std::vector<ScriptStep> steps;
        std::string error;
        return ParseScript(text, steps, error) && d.Perform(steps.at(0));
    };
    // This call runs first, before any step changes the tab, so B is still hidden.
    AppendScriptCall([&](Dialog& active) { EXPECT_FALSE(performs(active, "click 61")); });  // B is hidden
    // The order of these steps is the order of the logged events: the wait comes before the tab
    // change, so both timers tick while A is shown and B is hidden.
    ASSERT_TRUE(AppendScript("click 60; wait 300; select 50 1; click 61"));
    AppendScriptCall([&](Dialog& active) {
        EXPECT_FALSE(performs(active, "click 60"));  // A is hidden now
        // Only tabs 0 and 1 exist, so selecting 7 is refused.
        EXPECT_FALSE(performs(active, "select 50 7"));
    });
    AppendScriptCall([&](Dialog& active) {
        // The dialog handed to a script call is the modal dialog, not one of its pages, although
        // the pages are open dialogs too.
        EXPECT_EQ(&active, &dlg);
        EXPECT_EQ(dlg.OwnedDialogs().size(), 2u);
        EXPECT_EQ(dlg.m_B.GetOwnerDialog(), &dlg);
        EXPECT_EQ(FindOpenDialog(902), &dlg.m_B);
        EXPECT_TRUE(dlg.m_B.IsWindowVisible());
        EXPECT_FALSE(dlg.m_A.IsWindowVisible());
    });
    AppendScript("ok");
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // Page A was shown before the script; B only after the tab changed. Both pages' timers ran.
    EXPECT_EQ(dlg.m_A.events, (std::vector<std::string>{"show", "cmd 60", "timer", "hide"}));
    EXPECT_EQ(dlg.m_B.events, (std::vector<std::string>{"timer", "show", "cmd 61"}));
    // A single tab change logged two notify codes, in this order.
    EXPECT_EQ(dlg.events, (std::vector<std::string>{"notify -552", "notify -551"}));
    // The pages closed with their owner, so FindOpenDialog no longer finds B afterwards.
    EXPECT_FALSE(dlg.m_A.IsOpen());
    EXPECT_FALSE(dlg.m_B.IsOpen());
    EXPECT_EQ(FindOpenDialog(902), nullptr);
}

TEST_F(UiLayerTest, PostedCloseEndsTheModalDialogAndOwnersFollowTheActiveWindow)
{
    // Two plain windows: "Options" is owned by "Host" and made active, to see which owner the
    // modal dialog takes.
    platform::win::Window host("Host", nullptr);
    platform::win::Window options("Options", nullptr);
    SetWindowOwner(options.Handle(), host.Handle());
    const HWND hPrev = SetActiveWindow(options.Handle());
    CTabDialog dlg;
    AppendScriptCall([&](Dialog&) {
        // The dialog got no explicit owner and took the active window, so the owner chain runs
        // page, dialog, Options, Host.
        EXPECT_EQ(dlg.GetOwner(), options.Handle());
        EXPECT_EQ(GetWindowOwner(dlg.m_A.GetSafeHwnd()), dlg.GetSafeHwnd());
        EXPECT_EQ(GetWindowOwner(GetWindowOwner(dlg.GetSafeHwnd())), host.Handle());
        EXPECT_EQ(GetActiveWindow(), dlg.GetSafeHwnd());
        // The WM_CLOSE is queued, not sent, so the modal loop handles it after this call returns
        // and the dialog ends with IDCANCEL.
        EXPECT_TRUE(platform::win::PostMessage(dlg.GetSafeHwnd(), WM_CLOSE, 0, 0));
    });
    AppendScript("ok");
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // The posted close ended the dialog before the queued "ok" was taken, so that step is still
    // pending.
    EXPECT_EQ(PendingSteps(), 1u);  // the OK step was never needed
    ClearScript();
    // When the modal dialog ends, activation goes back to its owner.
    EXPECT_EQ(GetActiveWindow(), options.Handle());
    // Restores the earlier active window and drops the owner link, so later tests start from the
    // same state.
    SetActiveWindow(hPrev);
    SetWindowOwner(options.Handle(), nullptr);
}

TEST_F(UiLayerTest, ListViewCustomDrawAndDoubleClick)
{
    class CListDialog : public Dialog {
    public:
        CListDialog() : Dialog(DialogTemplate{910, "List", 100, 100, "", 0, {{70, ControlType::ListView, ""}}}) { }
        std::vector<std::string> clicks;

    protected:
        // Logs double clicks as "item,subitem". For custom draw it asks for item stages at
        // prepaint and subitem stages at each item prepaint, and turns the text red only for row
        // 1, column 1.
        LRESULT OnNotify(int id, NotifyInfo& info) override
        {
            if (info.code == NM_DBLCLK)
                clicks.push_back(std::to_string(info.nItem) + "," + std::to_string(info.nSubItem));
            if (info.code != NM_CUSTOMDRAW)
                return 0;
            if (info.dwDrawStage == CDDS_PREPAINT)
                return CDRF_NOTIFYITEMDRAW;
            if (info.dwDrawStage == CDDS_ITEMPREPAINT)
                return CDRF_NOTIFYSUBITEMDRAW;
            // Row 0, column 1 also reaches this stage but fails the row test, so its text stays
            // black.
            if (info.dwDrawStage == (CDDS_SUBITEM | CDDS_ITEMPREPAINT) && info.nSubItem == 1 && info.nItem == 1)
                info.clrText = RGB(255, 0, 0);
            return 0;
        }
    } dlg;
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(dlg.InsertColumn(70, 0, "A", LVCFMT_LEFT, 50), 0);
    EXPECT_EQ(dlg.InsertColumn(70, 1, "B", LVCFMT_LEFT, 60), 1);
    EXPECT_EQ(dlg.InsertItem(70, 0, "r0"), 0);
    EXPECT_EQ(dlg.InsertItem(70, 1, "r1"), 1);
    EXPECT_TRUE(dlg.SetItemText(70, 1, 1, "x"));
    // Only columns 0 and 1 were inserted.
    EXPECT_FALSE(dlg.SetItemText(70, 1, 2, "y"));  // no such column
    // Painting runs the custom draw stages, and they set the colors that GetCellColors reports.
    dlg.Paint();
    EXPECT_EQ(dlg.GetCellColors(70, 1, 1).first, RGB(255, 0, 0));
    EXPECT_EQ(dlg.GetCellColors(70, 0, 1).first, RGB(0, 0, 0));
    EXPECT_TRUE(dlg.DoubleClick(70, 1, 1));
    // Row 5 is past the two rows: the double click still succeeds, but it reports -1,-1 because no
    // cell was hit.
    EXPECT_TRUE(dlg.DoubleClick(70, 5, 1));
    EXPECT_EQ(dlg.clicks, (std::vector<std::string>{"1,1", "-1,-1"}));
    EXPECT_TRUE(dlg.DeleteColumn(70, 0));
    // After column 0 is deleted, the old column 1 becomes column 0, so the "x" of row 1 is now
    // read there.
    EXPECT_EQ(dlg.GetItemText(70, 1, 0), "x");
}

TEST_F(UiLayerTest, SortedComboAndDataExchangeByText)
{
    class CComboDialog : public Dialog {
    public:
        CComboDialog()
            : Dialog(DialogTemplate{920,
                                    "Combo",
                                    100,
                                    100,
                                    "",
                                    0,
                                    {{80, ControlType::ComboBox, "", true, true, false, false, 0, 0, 0, 0, true},
                                     {81, ControlType::Edit, ""}}})
        {
        }
        // "oz51f4" matches only OZ51F40 as a case-blind prefix; in the sorted list that is row 1.
        std::string strDevice = "oz51f4";
        std::string strShort = "0000";

    protected:
        bool OnInitDialog() override
        {
            // The names are added out of order and held case-blind sorted: oz51f20, OZ51F40,
            // OZ51F60.
            for (const char* name : {"OZ51F60", "oz51f20", "OZ51F40"})
                AddString(80, name);
            return Dialog::OnInitDialog();
        }
        void DoDataExchange(DataExchange& dx) override
        {
            // Selects the combo row by text, not by index.
            dx.CBString(80, strDevice);
            // Limits control 81 to 4 characters when it is exchanged.
            dx.Text(81, strShort, 4);
        }
    } dlg;
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(dlg.GetLBText(80, 0), "oz51f20");
    EXPECT_EQ(dlg.GetLBText(80, 2), "OZ51F60");
    EXPECT_EQ(dlg.GetCurSel(80), 1);  // the prefix, case-blind
    // A failed search returns LB_ERR and leaves the current selection as it was.
    EXPECT_EQ(dlg.SelectString(80, -1, "nothing"), LB_ERR);
    EXPECT_EQ(dlg.GetCurSel(80), 1);
    EXPECT_TRUE(dlg.Type(81, "123456"));
    EXPECT_EQ(dlg.GetDlgItemText(81), "1234");  // the user cannot type past the limit
    dlg.SetDlgItemText(81, "12345");            // the program can
    // Reading back fails because the program set 5 characters in a field limited to 4.
    EXPECT_FALSE(dlg.UpdateData(true));
}

namespace {

// Counts the WM_COMMAND messages that reach TestProc; the test resets it before use.
int s_nProcCommands = 0;

// On WM_INITDIALOG it sets control 5's text and a title ending in lParam. It counts every command
// and ends the dialog with 7 only on IDOK; returning 1 marks a message as handled.
std::intptr_t TestProc(HWND hDlg, std::uint32_t msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        SetDlgItemText(hDlg, 5, "hello");
        SetWindowText(hDlg, "Title " + std::to_string(lParam));
        return 1;
    }
    if (msg == WM_COMMAND) {
        ++s_nProcCommands;
        if (LOWORD(wParam) == IDOK)
            EndDialog(hDlg, 7);
        return 1;
    }
    return 0;
}

}  // namespace

TEST_F(UiLayerTest, ProcedureDialogEndsOnlyThroughItsProcedure)
{
    const DialogTemplate t{
        930, "T", 100, 40, "", 0, {{IDOK, ControlType::DefPushButton, "OK"}, {5, ControlType::Static, ""}}};
    s_nProcCommands = 0;
    // The procedure ends the dialog only on IDOK, so "cancel" and "close" leave it open, and "ok"
    // ends it with 7 after three commands.
    ASSERT_TRUE(SetScript("cancel; close; ok"));
    EXPECT_EQ(DialogBoxParam(t, nullptr, &TestProc, 3), 7);
    EXPECT_EQ(s_nProcCommands, 3);  // Escape and the close box reached the procedure as IDCANCEL
    ASSERT_TRUE(SetScript(""));
    // An empty script ends the dialog with IDCANCEL even though the procedure never calls
    // EndDialog.
    EXPECT_EQ(DialogBoxParam(t, nullptr, &TestProc, 3), IDCANCEL);  // a dry script still ends it
    // With no procedure the call fails with -1.
    EXPECT_EQ(DialogBoxParam(t, nullptr, nullptr, 3), -1);
}

TEST_F(UiLayerTest, FileDialogNamesAFileOrNothing)
{
    platform::ScopedTempFolder dir("hxuifile");
    std::ofstream(dir / "there.ozd") << "x";
    FileDialogSpec open;
    open.strDefExt = "ozd";
    open.strFileName = "start.ozd";
    // A cancelled dialog leaves the caller's path untouched.
    std::string path = "unchanged";
    ASSERT_TRUE(SetScript("cancel"));
    EXPECT_FALSE(GetFileName(nullptr, open, path));
    EXPECT_EQ(path, "unchanged");
    // The first "ok", with nothing typed into control 1152, does not end the dialog; the second
    // one takes the typed name, which has no extension, and strDefExt supplies it, giving
    // "new.ozd".
    ASSERT_TRUE(SetScript("type 1152; ok; type 1152 " + (dir / "new") + "; ok"));
    EXPECT_TRUE(GetFileName(nullptr, open, path));
    EXPECT_EQ(path, dir / "new.ozd");
    FileDialogSpec save = open;
    save.bOpen = false;
    save.flags = OFN_OVERWRITEPROMPT;
    // The named file exists, so each "ok" raises an overwrite question: "no" keeps the dialog
    // open, and after the second "ok", "yes" accepts the name.
    ASSERT_TRUE(SetScript("type 1152 " + (dir / "there.ozd") + "; ok; box no; ok; box yes"));
    EXPECT_TRUE(GetFileName(nullptr, save, path));
    EXPECT_EQ(path, dir / "there.ozd");
    open.flags = OFN_FILEMUSTEXIST;
    // The "ok" on a missing file does not end the dialog, because the file must exist; the
    // "cancel" ends it with false.
    ASSERT_TRUE(SetScript("type 1152 " + (dir / "gone.ozd") + "; ok; cancel"));
    EXPECT_FALSE(GetFileName(nullptr, open, path));
}

TEST_F(UiLayerTest, PictureSizesFromTheirHeaders)
{
    platform::ScopedTempFolder dir("hxuipic");
    const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x60\0\0\0\x30", 24);
    std::ofstream(dir / "a.png", std::ios::binary) << png;
    std::string bmp(54, '\0');
    bmp[0] = 'B', bmp[1] = 'M', bmp[18] = 96, bmp[22] = static_cast<char>(0xC0), bmp[23] = static_cast<char>(0xFF),
    bmp[24] = static_cast<char>(0xFF), bmp[25] = static_cast<char>(0xFF);  // height -64: top-down
    std::ofstream(dir / "b.bmp", std::ios::binary) << bmp;
    std::ofstream(dir / "c.txt") << "not a picture";
    PictureSize size;
    ASSERT_TRUE(LoadPictureSize(dir / "a.png", size));
    EXPECT_EQ(size.nWidth, 2540);
    EXPECT_EQ(size.nHeight, 1270);
    ASSERT_TRUE(LoadPictureSize(dir / "b.bmp", size));
    EXPECT_EQ(size.nWidth, 2540);
    // The height is negative in the header, but the size uses its magnitude with the same
    // 2540-per-96 scale as the width: 64 * 2540 / 96 = 1693 by integer division.
    EXPECT_EQ(size.nHeight, 64 * 2540 / 96);
    EXPECT_FALSE(LoadPictureSize(dir / "c.txt", size));
    EXPECT_FALSE(LoadPictureSize(dir / "missing.png", size));
    // A file that is not a picture, a missing file and a folder all fail.
    EXPECT_FALSE(LoadPictureSize(dir.Path(), size));
}
