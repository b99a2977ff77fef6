// Headless dialogs: the stand-in for the platform's dialog boxes and controls.
//
// A dialog is made from a template (id, title, controls by id) and a subclass that overrides the
// handlers, much as a dialog class of the platform's framework would:
//   OnInitDialog, OnCommand(id, notify), OnNotify(id, info), OnOK, OnCancel, OnClose, OnTimer,
//   OnPaint, OnShowWindow, DoDataExchange.
// DoModal runs it against the script of UiScript.h and returns what EndDialog was given; Create opens
// it modeless (a page: owned by the dialog whose window it is given, destroyed with it), and a test
// drives it with the user actions (Click, Select, Type, DoubleClick, Close, Wait, Paint, Move).
//
// As on the platform, user actions notify the dialog (BN_CLICKED, LBN_SELCHANGE, CBN_SELCHANGE,
// EN_CHANGE, TCN_SELCHANGE, NM_DBLCLK, the SETFOCUS and KILLFOCUS codes of a focus change, WM_ACTIVATE
// of an activation), while the dialog's own calls do not, except SetDlgItemText on an edit, which
// sends EN_CHANGE. A disabled or hidden control cannot be reached by the user. A step
// of the script goes to the modal dialog, or, for a control it lacks, to the first of its visible
// owned pages that has the control. Timers run on a virtual clock that the Wait action moves;
// waiting on a dialog also runs the timers of the pages it owns. WM_TIMER runs a timer at once (a drawn
// dialog's timers tick so with the real time while its modal loop runs).
//
// Every open dialog is a window (GetSafeHwnd): SendMessage reaches it at once, PostMessage queues the
// message until the modal loop (or DispatchUiMessages) takes it. WM_CLOSE closes the dialog as its
// close box does. A dialog opened without an owner is owned by the active window (WindowRegistry.h).
//
// Geometry is in pixels; template positions are in dialog units (DialogUnitsToPixels). Painting runs
// the dialog's OnPaint with a recording context, then the custom-draw pass of each list view.
//
// On Windows with a display the dialog is drawn as well (DialogWindow.h): the user actions above then
// act on the real controls, whose notifications bring them back here, so a script has the same effect
// with or without one.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "platform/ui/DialogWindow.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Picture.h"
#include "platform/ui/UiScript.h"
#include "platform/window/WinHandles.h"

// The system's colours, notification codes, messages and styles: on Windows <windows.h> and
// <commctrl.h> define them (as macros), here the stand-in does, under the same global names.
#ifdef _WIN32
#include <commctrl.h>
#else
constexpr std::uint32_t RGB(int r, int g, int b)
{
    return static_cast<std::uint32_t>((r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16);
}

// Notification codes: WM_COMMAND ones (BN_, LBN_, CBN_, EN_) and WM_NOTIFY ones (NM_, TCN_).
inline constexpr int BN_CLICKED = 0;
inline constexpr int LBN_SELCHANGE = 1;
inline constexpr int CBN_SELCHANGE = 1;
inline constexpr int CBN_SETFOCUS = 3;
inline constexpr int CBN_KILLFOCUS = 4;
inline constexpr int CBN_EDITCHANGE = 5;
inline constexpr int CBN_DROPDOWN = 7;
inline constexpr int LBN_SETFOCUS = 4;
inline constexpr int LBN_KILLFOCUS = 5;
inline constexpr int EN_SETFOCUS = 0x100;
inline constexpr int EN_KILLFOCUS = 0x200;
inline constexpr int EN_CHANGE = 0x300;
inline constexpr int EN_MAXTEXT = 0x501;
// WM_NOTIFY codes are unsigned, counted down from 0 as the system does.
inline constexpr unsigned NM_CLICK = 0u - 2;
inline constexpr unsigned NM_DBLCLK = 0u - 3;
inline constexpr unsigned NM_SETFOCUS = 0u - 7;
inline constexpr unsigned NM_KILLFOCUS = 0u - 8;
inline constexpr unsigned NM_CUSTOMDRAW = 0u - 12;
inline constexpr unsigned TCN_SELCHANGE = 0u - 551;
inline constexpr unsigned TCN_SELCHANGING = 0u - 552;
inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;
inline constexpr int LB_ERR = -1;

// Custom-draw stages and answers.
inline constexpr std::uint32_t CDDS_PREPAINT = 0x1;
inline constexpr std::uint32_t CDDS_ITEM = 0x10000;
inline constexpr std::uint32_t CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT;
inline constexpr std::uint32_t CDDS_SUBITEM = 0x20000;
inline constexpr LRESULT CDRF_DODEFAULT = 0;
inline constexpr LRESULT CDRF_NOTIFYITEMDRAW = 0x20;
inline constexpr LRESULT CDRF_NOTIFYSUBITEMDRAW = 0x20;

// Window messages a dialog's window takes.
inline constexpr std::uint32_t WM_PAINT = 0x000F;
inline constexpr std::uint32_t WM_INITDIALOG = 0x0110;
inline constexpr std::uint32_t WM_COMMAND = 0x0111;
inline constexpr std::uint32_t WM_TIMER = 0x0113;
constexpr WPARAM MAKEWPARAM(int low, int high)
{
    return static_cast<WPARAM>(static_cast<std::uint16_t>(low) |
                               static_cast<std::uint32_t>(static_cast<std::uint16_t>(high)) << 16);
}
constexpr int LOWORD(WPARAM w) { return static_cast<int>(w & 0xFFFF); }
constexpr int HIWORD(WPARAM w) { return static_cast<int>((w >> 16) & 0xFFFF); }

// List view styles of the stand-in (the platform's values).
inline constexpr std::uint32_t LVS_REPORT = 0x1;
inline constexpr std::uint32_t LVS_SINGLESEL = 0x4;
inline constexpr std::uint32_t LVS_SHOWSELALWAYS = 0x8;
inline constexpr std::uint32_t LVS_EX_GRIDLINES = 0x1;
inline constexpr std::uint32_t LVS_EX_FULLROWSELECT = 0x20;
inline constexpr int LVCFMT_LEFT = 0;

// Edit style: the user cannot type into a read-only edit (the dialog's own calls still set its text).
inline constexpr std::uint32_t ES_READONLY = 0x800;
// Edit styles the drawn control takes: several lines (Enter starts a new one), scrolling as text grows.
inline constexpr std::uint32_t ES_MULTILINE = 0x4;
inline constexpr std::uint32_t ES_AUTOVSCROLL = 0x40;
inline constexpr std::uint32_t ES_AUTOHSCROLL = 0x80;
inline constexpr std::uint32_t ES_WANTRETURN = 0x1000;
inline constexpr std::uint32_t WS_VSCROLL = 0x200000;
inline constexpr std::uint32_t WS_HSCROLL = 0x100000;

// Combo box kinds: a drop-down combo takes typed text, a drop-down list only a selection.
inline constexpr std::uint32_t CBS_DROPDOWN = 0x2;
inline constexpr std::uint32_t CBS_DROPDOWNLIST = 0x3;

// Scroll bars.
inline constexpr int SB_HORZ = 0;
inline constexpr int SB_VERT = 1;
#endif

namespace platform::ui {

#ifdef _WIN32
using COLORREF = ::COLORREF;
#else
using COLORREF = std::uint32_t;
#endif

enum class ControlType {
    Static,
    PushButton,
    DefPushButton,
    RadioButton,
    CheckBox,
    Edit,
    ListBox,
    ComboBox,
    GroupBox,
    TabControl,
    ListView,
    Picture
};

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
    // Place and size in dialog units.
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    // Combo and list boxes keep their rows sorted (case-blind).
    bool bSort = false;
    // Edits: the most characters the user can type (0: no limit).
    int nLimitText = 0;
    // Styles of the control's class (ES_READONLY, CBS_DROPDOWNLIST), as GetStyle reports them.
    std::uint32_t dwStyle = 0;
};

struct DialogTemplate {
    int nId = 0;
    std::string strTitle;
    int cx = 0;
    int cy = 0;
    std::string strFont;
    int nFontSize = 0;
    std::vector<ControlTemplate> controls;
    // A modeless dialog is shown when created (WS_VISIBLE); pages are created hidden.
    bool bVisibleOnCreate = true;
};

// The system's dialog base units and text metrics of the stand-in, and the stand-in's screen.
inline constexpr int kDialogBaseUnitX = 8;
inline constexpr int kDialogBaseUnitY = 16;
inline constexpr int kScreenWidth = 1280;
inline constexpr int kScreenHeight = 1024;
RECT DialogUnitsToPixels(int x, int y, int cx, int cy);
#ifdef _WIN32
using SIZE = ::SIZE;
#else
struct SIZE {
    int cx;
    int cy;
};
#endif
SIZE TextExtent(const std::string& text);

class Dialog;

// Data exchange between controls and members: bSave = controls into members.
class DataExchange {
public:
    DataExchange(Dialog& dlg, bool save) : m_Dlg(dlg), bSave(save) { }
    void Text(int id, std::string& value);
    // Saving fails when the text is longer than maxChars.
    void Text(int id, std::string& value, int maxChars);
    void Text(int id, int& value);  // a number typed as text; a text that is not one fails the exchange
    void Check(int id, int& value);
    void ListIndex(int id, int& value);
    // Combo box by text: loading selects the first row that begins with the text (case-blind).
    void CBString(int id, std::string& value);
    bool Failed() const { return m_bFailed; }

private:
    Dialog& m_Dlg;
    bool m_bFailed = false;

public:
    const bool bSave;
};

// What a notification of WM_NOTIFY carries.
struct NotifyInfo {
    UINT code = 0;  // as the system's notification header has it
    int nItem = -1;
    int nSubItem = -1;
    std::uint32_t dwDrawStage = 0;
    COLORREF clrText = 0;
    COLORREF clrTextBk = RGB(255, 255, 255);
};

// The device context of a paint: records what was drawn.
class PaintContext {
public:
    struct TextOp {
        int x;
        int y;
        std::string text;
        COLORREF color;
        bool bTransparent;
    };
    // A picture drawn into control `id` (a picture frame) at rc, in the control's client pixels.
    struct PictureOp {
        int nId;
        std::shared_ptr<const Picture> pPicture;
        RECT rc;
    };
    COLORREF SetTextColor(COLORREF color);
    COLORREF GetTextColor() const { return m_TextColor; }
    int SetBkMode(int mode);  // 1 transparent, 2 opaque
    void TextOut(int x, int y, const std::string& text);
    SIZE GetTextExtent(const std::string& text) const { return TextExtent(text); }
    const std::vector<TextOp>& Texts() const { return m_Texts; }
    void DrawPicture(int id, std::shared_ptr<const Picture> picture, const RECT& rc);
    const std::vector<PictureOp>& Pictures() const { return m_Pictures; }

private:
    COLORREF m_TextColor = 0;
    int m_BkMode = 2;
    std::vector<TextOp> m_Texts;
    std::vector<PictureOp> m_Pictures;
};

class Dialog {
public:
    explicit Dialog(DialogTemplate tmpl);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    int DoModal(HWND hParent = nullptr);
    bool Create(HWND hParent = nullptr);
    void DestroyWindow();
    bool IsOpen() const { return m_bOpen; }
    int Result() const { return m_nResult; }
    HWND Parent() const { return m_hParent; }
    const DialogTemplate& Template() const { return m_Template; }

    // The dialog as a window: null while it is not open.
    HWND GetSafeHwnd() const { return m_bOpen ? m_Window.Handle() : nullptr; }
    static Dialog* FromHandle(HWND hWnd);
    // The owner: the parent it was opened with, else the window that was active then.
    HWND GetOwner() const { return m_hOwner; }
    Dialog* GetOwnerDialog() const { return FromHandle(m_hOwner); }
    // Open dialogs this one owns (its pages), in the order they were opened.
    const std::vector<Dialog*>& OwnedDialogs() const { return m_Owned; }

    // User actions; false when the control cannot be reached (missing, disabled, hidden, wrong kind).
    bool Perform(const ScriptStep& step);
    bool Click(int id);
    bool Select(int id, int row);
    bool Type(int id, const std::string& text);
    bool DoubleClick(int id, int row, int subItem);
    // The focus moves to control `id` (an edit, list, combo, list view or tab control).
    bool Focus(int id);
    // The user clicks the dialog: the active window gets WM_ACTIVATE WA_INACTIVE, this one
    // WA_CLICKACTIVE, each with the other's window in lParam.
    bool Activate();
    void Close();
    void Wait(unsigned ms);
    // The window and the pages it owns are painted (WM_PAINT), then the list views draw.
    void Paint();
    // The user drags the dialog to a new place on the screen.
    void MoveTo(int x, int y);

    // The dialog's own calls.
    void EndDialog(int result);
    void SetWindowText(const std::string& title);
    const std::string& GetWindowText() const { return m_strTitle; }
    void ShowWindow(bool show);
    bool IsWindowVisible() const { return m_bOpen && m_bVisible; }
    RECT GetWindowRect() const { return m_rcWindow; }
    RECT GetClientRect() const;
    RECT ClientToScreen(RECT rc) const;
    void MoveWindow(const RECT& rcScreen, bool repaint = true);
    // To the middle of the work area of the owner's monitor (DialogWindow::CentredRect).
    void CenterWindow();
    // The extent of a text in the dialog's own font, in its pixels: measured with the font where the
    // dialog is drawn, else the stand-in's TextExtent.
    SIZE GetTextExtent(const std::string& text) const;

    bool HasControl(int id) const { return m_Controls.count(id) != 0; }
    // The controls in the order they were made, and their kinds.
    const std::vector<int>& ControlIds() const { return m_Order; }
    ControlType GetControlType(int id) const;
    // A drawn window shows the dialog and its open pages as they are now.
    void SyncWindow();
    // A control made at run time (CreateWindowEx), placed in client pixels.
    bool CreateControl(const ControlTemplate& tmpl, const RECT& rcClient);
    void EnableWindow(int id, bool enable);
    bool IsWindowEnabled(int id) const;
    void ShowWindow(int id, bool show);
    bool IsWindowVisible(int id) const;
    // Control places: in the dialog's client pixels, and on the screen.
    RECT GetItemRect(int id) const;
    RECT GetItemScreenRect(int id) const;
    void MoveItem(int id, const RECT& rcClient);
    void CheckDlgButton(int id, int check);
    int IsDlgButtonChecked(int id) const;
    void CheckRadioButton(int firstId, int lastId, int checkId);
    void SetDlgItemText(int id, const std::string& text);
    std::string GetDlgItemText(int id) const;
    void LimitText(int id, int chars);
    int GetLimitText(int id) const;  // 0: no limit
    int AddString(int id, const std::string& text);
    int InsertString(int id, int index, const std::string& text);
    void ResetContent(int id);
    int GetCount(int id) const;
    int SetCurSel(int id, int row);
    int GetCurSel(int id) const;
    std::string GetLBText(int id, int row) const;
    // The first row from `after` + 1 on (wrapping) that begins with `prefix`, case-blind; it becomes
    // the selection. LB_ERR (selection unchanged) when none does.
    int SelectString(int id, int after, const std::string& prefix);
    std::uint32_t GetStyle(int id) const;
    void ModifyStyle(int id, std::uint32_t remove, std::uint32_t add);
    std::uint32_t GetExtendedStyle(int id) const;
    void SetExtendedStyle(int id, std::uint32_t style);

    // List views (report style).
    int InsertColumn(int id, int col, const std::string& text, int format, int width);
    bool DeleteColumn(int id, int col);
    int GetColumnCount(int id) const;
    std::string GetColumnText(int id, int col) const;
    int GetColumnWidth(int id, int col) const;
    int InsertItem(int id, int row, const std::string& text);
    bool SetItemText(int id, int row, int col, const std::string& text);
    std::string GetItemText(int id, int row, int col) const;
    bool DeleteAllItems(int id);
    int GetItemCount(int id) const;
    // Colours the last paint drew a cell with (text, background).
    std::pair<COLORREF, COLORREF> GetCellColors(int id, int row, int col) const;

    // Scroll bars of the dialog.
    void SetScrollRange(int bar, int min, int max, bool redraw);
    std::pair<int, int> GetScrollRange(int bar) const;
    int GetScrollPos(int bar) const { return 0; }

    unsigned SetTimer(unsigned id, unsigned ms);
    bool KillTimer(unsigned id);
    bool HasTimer(unsigned id) const { return m_Timers.count(id) != 0; }
    // The control the user last put the focus on (0: none).
    int GetFocus() const { return m_nFocus; }
    void SetTopmost(bool topmost) { m_bTopmost = topmost; }
    bool IsTopmost() const { return m_bTopmost; }
    // Runs DoDataExchange; false when an exchange in the save direction failed.
    bool UpdateData(bool save = true);
    // What the last paint of the dialog drew.
    const PaintContext& LastPaint() const { return m_LastPaint; }

    // The window procedure: WM_CLOSE, WM_COMMAND, WM_PAINT and WM_TIMER reach the handlers.
    virtual LRESULT WindowProc(std::uint32_t msg, WPARAM wParam, LPARAM lParam);

protected:
    virtual bool OnInitDialog() { return UpdateData(false); }
    // Default: IDOK runs OnOK, IDCANCEL runs OnCancel. True when handled.
    virtual bool OnCommand(int id, int notify);
    virtual LRESULT OnNotify(int id, NotifyInfo& info) { return 0; }
    virtual void OnOK();
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    virtual void OnClose() { OnCancel(); }
    virtual void OnTimer(unsigned id) { }
    virtual void OnPaint(PaintContext& dc) { }
    virtual void OnShowWindow(bool show) { }
    virtual void DoDataExchange(DataExchange& dx) { }

private:
    struct ListViewColumn {
        std::string strText;
        int nWidth = 0;
    };
    struct Control {
        ControlTemplate tmpl;
        RECT rc{};  // client pixels
        int nCheck = BST_UNCHECKED;
        std::vector<std::string> rows;
        int nCurSel = LB_ERR;
        std::uint32_t dwStyle = 0;
        std::uint32_t dwExStyle = 0;
        std::vector<ListViewColumn> columns;
        std::vector<std::vector<std::string>> cells;
        std::map<std::pair<int, int>, std::pair<COLORREF, COLORREF>> drawn;
    };
    struct Timer {
        unsigned nPeriod;
        unsigned long long ullDue;
    };

    Control* Find(int id);
    const Control* Find(int id) const;
    Control* Reachable(int id);
    // The dialog a user action on control `id` lands on: this one or a visible owned page.
    Dialog* Target(int id);
    // Why a step found nothing to act on, for the script's failure.
    std::string WhyRefused(const ScriptStep& step);
    bool PerformActivate(int templateId);
    void NotifyFocus(int id, bool gained);
    // False when the system could not make the dialog's window.
    bool Open(HWND hParent);
    // The journal's lines of the controls as they are now.
    void JournalControls() const;
    void Notify(int id, int notify);
    void PaintOne();
    void RunTimers(unsigned long long end);
    void Tick(unsigned id);

    DialogTemplate m_Template;
    std::map<int, Control> m_Controls;
    std::vector<int> m_Order;
    std::map<unsigned, Timer> m_Timers;
    unsigned long long m_ullNowMs = 0;
    HWND m_hParent = nullptr;
    HWND m_hOwner = nullptr;
    detail::DialogWindow m_Window;
    std::string m_strTitle;
    std::vector<Dialog*> m_Owned;
    RECT m_rcWindow{};
    std::pair<int, int> m_ScrollRange[2] = {};
    PaintContext m_LastPaint;
    bool m_bOpen = false;
    bool m_bVisible = false;
    bool m_bTopmost = false;
    int m_nResult = 0;
    int m_nFocus = 0;
};

}  // namespace platform::ui
