// Dialogs driven by a UI script, with what the dialog must have heard and hold afterwards: the same
// table runs against the headless windows on Linux and the drawn ones on Windows.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/UiScript.h"

namespace hxtest {

using platform::ui::ControlTemplate;
using platform::ui::ControlType;
using platform::ui::Dialog;
using platform::ui::DialogTemplate;
using platform::ui::NotifyInfo;

// Control ids shared by the template, the scripts in ScriptedCases and the checks in
// RunScriptedCases; scripts write them as numbers, so "click 1001" means kIdCheck.
inline constexpr int kIdCheck = 1001;
inline constexpr int kIdRadioA = 1002;
inline constexpr int kIdRadioB = 1003;
inline constexpr int kIdEdit = 1004;
inline constexpr int kIdCombo = 1005;
inline constexpr int kIdList = 1006;
inline constexpr int kIdTab = 1007;
inline constexpr int kIdView = 1008;
inline constexpr int kIdPageButton = 1101;

// A page on the tab control, as the settings dialog keeps its pages.
class CScriptedPage : public Dialog {
public:
    // A child page with one push button, kIdPageButton; clicks on that button reach this page's
    // OnCommand and not the owning dialog's.
    CScriptedPage()
        : Dialog(DialogTemplate{
              7101,
              "",
              150,
              60,
              "MS Shell Dlg",
              8,
              {{kIdPageButton, ControlType::PushButton, "Page button", true, true, false, false, 5, 5, 60, 14}},
              false})
    {
    }
    std::vector<std::string> events;

protected:
    // Logs the command and returns true without calling the base.
    bool OnCommand(int id, int notify) override
    {
        events.push_back("page " + std::to_string(id) + "/" + std::to_string(notify));
        return true;
    }
};

// Every kind of control the option dialogs use; it logs what reaches it.
class CScriptedDialog : public Dialog {
public:
    CScriptedDialog() : Dialog(Template()) { }
    std::vector<std::string> events;
    CScriptedPage page;

    // Radio A starts a group and B does not, so checking one clears the other. The edit takes at
    // most 6 characters, which cuts "123456789" to "123456" in the third case, and the combo is a
    // drop-down list.
    static DialogTemplate Template()
    {
        ControlTemplate radioA{kIdRadioA, ControlType::RadioButton, "Fast", true, true, true, true, 10, 24, 60, 10};
        ControlTemplate radioB{kIdRadioB, ControlType::RadioButton, "Safe", true, true, true, false, 80, 24, 60, 10};
        ControlTemplate edit{kIdEdit, ControlType::Edit, "", true, true, false, false, 10, 40, 100, 12};
        edit.nLimitText = 6;
        ControlTemplate combo{kIdCombo, ControlType::ComboBox, "", true, true, false, false, 120, 40, 80, 60};
        combo.dwStyle = CBS_DROPDOWNLIST;
        return DialogTemplate{
            7100,
            "Scripted dialog",
            260,
            200,
            "MS Shell Dlg",
            8,
            {{IDOK, ControlType::DefPushButton, "OK", true, true, false, false, 150, 180, 50, 14},
             {IDCANCEL, ControlType::PushButton, "Cancel", true, true, false, false, 205, 180, 50, 14},
             {kIdCheck, ControlType::CheckBox, "Verify", true, true, true, false, 10, 8, 80, 10},
             radioA,
             radioB,
             edit,
             combo,
             {kIdList, ControlType::ListBox, "", true, true, false, false, 10, 58, 100, 40},
             {kIdView, ControlType::ListView, "", true, true, false, false, 120, 58, 130, 40},
             {kIdTab, ControlType::TabControl, "", true, true, false, false, 10, 100, 240, 76}}};
    }

protected:
    // Combo and list get the same three rows in this order, the tab gets two items with item 0
    // selected, and the view gets rows with values 0, 10 and 20. The page is made a child of this
    // dialog, placed inside the tab's rectangle (inset 4 at the sides and bottom, 24 at the top)
    // in screen coordinates, and hidden until tab 1 is chosen.
    bool OnInitDialog() override
    {
        for (const char* row : {"Beta", "Alpha", "Gamma"}) {
            AddString(kIdCombo, row);
            AddString(kIdList, row);
        }
        InsertString(kIdTab, 0, "First");
        InsertString(kIdTab, 1, "Second");
        SetCurSel(kIdTab, 0);
        InsertColumn(kIdView, 0, "Name", LVCFMT_LEFT, 80);
        InsertColumn(kIdView, 1, "Value", LVCFMT_LEFT, 80);
        for (int row = 0; row < 3; ++row) {
            InsertItem(kIdView, row, "Row " + std::to_string(row));
            SetItemText(kIdView, row, 1, std::to_string(row * 10));
        }
        page.Create(GetSafeHwnd());
        const RECT tab = GetItemRect(kIdTab);
        page.MoveWindow(ClientToScreen(RECT{tab.left + 4, tab.top + 24, tab.right - 4, tab.bottom - 4}));
        page.ShowWindow(false);
        return true;
    }
    bool OnCommand(int id, int notify) override
    {
        events.push_back(std::to_string(id) + "/" + std::to_string(notify));
        return Dialog::OnCommand(id, notify);
    }
    // Shows the page only while tab 1 is current, then logs tab changes and double clicks as
    // "notify id/code item"; in the fifth case the tab change carries item -1 and the view's
    // double click carries row 2.
    LRESULT OnNotify(int id, NotifyInfo& info) override
    {
        if (info.code == TCN_SELCHANGE)
            page.ShowWindow(GetCurSel(kIdTab) == 1);
        if (info.code == TCN_SELCHANGE || info.code == NM_DBLCLK)
            events.push_back("notify " + std::to_string(id) + "/" + std::to_string(static_cast<int>(info.code)) + " " +
                             std::to_string(info.nItem));
        return 0;
    }
};

// One row of the table: the script, the expected DoModal result, what the dialog and its page log,
// and the control states read after the dialog ends; -1 as a selection means none.
struct ScriptedCase {
    const char* script;
    int result;
    std::vector<std::string> events;
    std::vector<std::string> pageEvents;
    int nCheck;
    int nRadio;  // the radio button checked, 0 for none
    std::string strEdit;
    int nComboSel;
    int nListSel;
    int nTabSel;
};

inline std::vector<ScriptedCase> ScriptedCases()
{
    // The suffix every BN_CLICKED command carries in the log; the first case clicks the check box
    // three times, an odd count, so it ends checked.
    const std::string click = "/" + std::to_string(BN_CLICKED);
    const std::string tab = "notify 1007/" + std::to_string(static_cast<int>(TCN_SELCHANGE));
    const std::string dbl = "notify 1008/" + std::to_string(static_cast<int>(NM_DBLCLK));
    return {
        {"click 1001; click 1001; click 1001; ok",
         IDOK,
         {"1001" + click, "1001" + click, "1001" + click, "1" + click},
         {},
         BST_CHECKED,
         0,
         "",
         -1,
         -1,
         0},
        {"click 1002; click 1003; cancel",
         IDCANCEL,
         {"1002" + click, "1003" + click, "2" + click},
         {},
         BST_UNCHECKED,
         kIdRadioB,
         "",
         -1,
         -1,
         0},
        {"type 1004 123456789; ok",
         IDOK,
         {"1004/" + std::to_string(EN_CHANGE), "1" + click},
         {},
         BST_UNCHECKED,
         0,
         "123456",
         -1,
         -1,
         0},
        {"select 1005 2; select 1006 1; ok",
         IDOK,
         {"1005/" + std::to_string(CBN_SELCHANGE), "1006/" + std::to_string(LBN_SELCHANGE), "1" + click},
         {},
         BST_UNCHECKED,
         0,
         "",
         2,
         1,
         0},
        {"select 1007 1; click 1101; dblclick 1008 2 1; ok",
         IDOK,
         {tab + " -1", dbl + " 2", "1" + click},
         {"page 1101" + click},
         BST_UNCHECKED,
         0,
         "",
         -1,
         -1,
         1},
    };
}

// Runs every case; `whileOpen` runs as the script's last call, with the dialog still open.
inline void RunScriptedCases(const std::function<void(CScriptedDialog&, const ScriptedCase&)>& whileOpen)
{
    // Each script is split at its last ';': the part before it runs first, then whileOpen as a
    // call step, then the last step, which ends the dialog. For "click 1002; click 1003; cancel",
    // whileOpen sees radio B checked while the dialog is still open.
    for (const ScriptedCase& c : ScriptedCases()) {
        SCOPED_TRACE(c.script);
        CScriptedDialog dlg;
        const std::string script = c.script;
        const std::size_t cut = script.rfind(';');
        ASSERT_TRUE(platform::ui::SetScript(script.substr(0, cut)));
        platform::ui::AppendScriptCall([&](Dialog& d) { whileOpen(static_cast<CScriptedDialog&>(d), c); });
        ASSERT_TRUE(platform::ui::AppendScript(script.substr(cut + 1)));
        EXPECT_EQ(dlg.DoModal(nullptr), c.result);
        // A failed step would leave a failure text here; none is expected, and taking it also
        // clears it for the next case.
        EXPECT_EQ(platform::ui::TakeScriptFailure(), "");
        EXPECT_EQ(dlg.events, c.events);
        EXPECT_EQ(dlg.page.events, c.pageEvents);
        // These states are read after DoModal has returned, so they show what the dialog held when
        // it ended.
        EXPECT_EQ(dlg.IsDlgButtonChecked(kIdCheck), c.nCheck);
        EXPECT_EQ(dlg.IsDlgButtonChecked(kIdRadioA), c.nRadio == kIdRadioA ? BST_CHECKED : BST_UNCHECKED);
        EXPECT_EQ(dlg.IsDlgButtonChecked(kIdRadioB), c.nRadio == kIdRadioB ? BST_CHECKED : BST_UNCHECKED);
        EXPECT_EQ(dlg.GetDlgItemText(kIdEdit), c.strEdit);
        EXPECT_EQ(dlg.GetCurSel(kIdCombo), c.nComboSel);
        EXPECT_EQ(dlg.GetCurSel(kIdList), c.nListSel);
        EXPECT_EQ(dlg.GetCurSel(kIdTab), c.nTabSel);
    }
}

}  // namespace hxtest
