// Headless dialogs: the stand-in for the platform's dialog boxes and controls.
//
// A dialog is made from a template (id, title, controls by id) and a subclass that overrides the
// handlers, much as a dialog class of the platform's framework would:
//   OnInitDialog, OnCommand(id, notify), OnOK, OnCancel, OnClose, OnTimer, DoDataExchange.
// DoModal runs it against the script of UiScript.h and returns what EndDialog was given; Create opens
// it modeless, and a test drives it with the user actions (Click, Select, Type, Close, Wait).
//
// As on the platform, user actions notify the dialog (BN_CLICKED, LBN_SELCHANGE, EN_CHANGE), while
// the dialog's own calls do not, except SetDlgItemText on an edit, which sends EN_CHANGE. A disabled
// or hidden control cannot be reached by the user. Timers run on the dialog's own virtual clock, which
// only the Wait action moves.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/ui/MessageBox.h"
#include "platform/ui/UiScript.h"
#include "platform/win/WinHandles.h"

namespace platform::ui {

enum class ControlType { Static, PushButton, DefPushButton, RadioButton, CheckBox, Edit, ListBox, ComboBox, GroupBox };

inline constexpr int BN_CLICKED = 0;
inline constexpr int LBN_SELCHANGE = 1;
inline constexpr int CBN_SELCHANGE = 1;
inline constexpr int EN_CHANGE = 0x300;
inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;
inline constexpr int LB_ERR = -1;

struct ControlTemplate {
    int nId = 0;
    ControlType type = ControlType::Static;
    std::string strText;
    bool bEnabled = true;
    bool bVisible = true;
    // Check boxes toggle and radio buttons check themselves (and clear the rest of their group) when
    // clicked; otherwise the dialog's code sets the check.
    bool bAuto = false;
    // Starts a new group of radio buttons.
    bool bGroup = false;
};

struct DialogTemplate {
    int nId = 0;
    std::string strTitle;
    int cx = 0;
    int cy = 0;
    std::string strFont;
    int nFontSize = 0;
    std::vector<ControlTemplate> controls;
};

class Dialog;

// Data exchange between controls and members: bSave = controls into members.
class DataExchange {
public:
    DataExchange(Dialog& dlg, bool save) : m_Dlg(dlg), bSave(save) {}
    void Text(int id, std::string& value);
    void Text(int id, int& value);  // a number typed as text; a text that is not one fails the exchange
    void Check(int id, int& value);
    void ListIndex(int id, int& value);
    bool Failed() const { return m_bFailed; }

private:
    Dialog& m_Dlg;
    bool m_bFailed = false;

public:
    const bool bSave;
};

class Dialog {
public:
    explicit Dialog(DialogTemplate tmpl);
    virtual ~Dialog() = default;
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    int DoModal(HWND hParent = nullptr);
    bool Create(HWND hParent = nullptr);
    void DestroyWindow();
    bool IsOpen() const { return m_bOpen; }
    int Result() const { return m_nResult; }
    HWND Parent() const { return m_hParent; }
    const DialogTemplate& Template() const { return m_Template; }

    // User actions; false when the control cannot be reached (missing, disabled, hidden, wrong kind).
    bool Perform(const ScriptStep& step);
    bool Click(int id);
    bool Select(int id, int row);
    bool Type(int id, const std::string& text);
    void Close();
    void Wait(unsigned ms);

    // The dialog's own calls.
    void EndDialog(int result);
    bool HasControl(int id) const { return m_Controls.count(id) != 0; }
    void EnableWindow(int id, bool enable);
    bool IsWindowEnabled(int id) const;
    void ShowWindow(int id, bool show);
    bool IsWindowVisible(int id) const;
    void CheckDlgButton(int id, int check);
    int IsDlgButtonChecked(int id) const;
    void CheckRadioButton(int firstId, int lastId, int checkId);
    void SetDlgItemText(int id, const std::string& text);
    std::string GetDlgItemText(int id) const;
    int AddString(int id, const std::string& text);
    void ResetContent(int id);
    int GetCount(int id) const;
    int SetCurSel(int id, int row);
    int GetCurSel(int id) const;
    std::string GetLBText(int id, int row) const;
    unsigned SetTimer(unsigned id, unsigned ms);
    bool KillTimer(unsigned id);
    bool HasTimer(unsigned id) const { return m_Timers.count(id) != 0; }
    void SetTopmost(bool topmost) { m_bTopmost = topmost; }
    bool IsTopmost() const { return m_bTopmost; }
    // Runs DoDataExchange; false when an exchange in the save direction failed.
    bool UpdateData(bool save = true);

protected:
    virtual bool OnInitDialog() { return UpdateData(false); }
    // Default: IDOK runs OnOK, IDCANCEL runs OnCancel. True when handled.
    virtual bool OnCommand(int id, int notify);
    virtual void OnOK();
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    virtual void OnClose() { OnCancel(); }
    virtual void OnTimer(unsigned id) {}
    virtual void DoDataExchange(DataExchange& dx) {}

private:
    struct Control {
        ControlTemplate tmpl;
        int nCheck = BST_UNCHECKED;
        std::vector<std::string> rows;
        int nCurSel = LB_ERR;
    };
    struct Timer {
        unsigned nPeriod;
        unsigned long long ullDue;
    };

    Control* Find(int id);
    const Control* Find(int id) const;
    Control* Reachable(int id);
    void Open(HWND hParent);
    void Notify(int id, int notify);

    DialogTemplate m_Template;
    std::map<int, Control> m_Controls;
    std::vector<int> m_Order;
    std::map<unsigned, Timer> m_Timers;
    unsigned long long m_ullNowMs = 0;
    HWND m_hParent = nullptr;
    bool m_bOpen = false;
    bool m_bTopmost = false;
    int m_nResult = 0;
};

}  // namespace platform::ui
