/*
 * Runs dialogs without a screen: each Dialog keeps its controls as records built from a template,
 * and a script of steps takes the user's place. Open registers the dialog, adds it to its owner
 * dialog's list of owned pages, journals its controls and calls OnInitDialog. DoModal then either
 * gives the thread to the window's user loop or takes script steps until the dialog closes, and
 * Perform routes each step to the dialog or page whose control the user could reach. Clicks,
 * selections, typing and double clicks are first offered to the window's Drive; only when it
 * declines is the record changed and the notification sent to OnCommand or OnNotify. Timers run on
 * a virtual clock that Wait moves forward, and DataExchange carries values between controls and
 * variables for UpdateData.
 */
#include "platform/ui/Dialog.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "platform/ui/WindowRegistry.h"
#include "platform/window/Window.h"

namespace platform::ui {

namespace {

// Folds case byte by byte with tolower on unsigned char. An empty prefix matches any text, so
// SelectString with "" picks the first row it looks at.
bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    if (prefix.size() > text.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// The order for sorted lists: "apple" comes before "Banana" because 'a' < 'b' once lowered. Rows
// that differ only in case compare equal, so upper_bound places a new one after them.
bool LessNoCase(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

// Both coordinates are multiplied before they are divided, so small values are not lost to integer
// division. Right and bottom come from the scaled width and height added to the scaled left and
// top.
RECT DialogUnitsToPixels(int x, int y, int cx, int cy)
{
    const int left = x * kDialogBaseUnitX / 4;
    const int top = y * kDialogBaseUnitY / 8;
    return RECT{left, top, left + cx * kDialogBaseUnitX / 4, top + cy * kDialogBaseUnitY / 8};
}

// A fixed 6 pixels per byte and 14 pixels of height: "abc" gives 18 × 14. Bytes are counted, so a
// multi-byte UTF-8 character counts once per byte.
SIZE TextExtent(const std::string& text) { return SIZE{static_cast<int>(text.size()) * 6, 14}; }

// --- Data exchange ------------------------------------------------------------------------------------

void DataExchange::Text(int id, std::string& value)
{
    if (bSave)
        value = m_Dlg.GetDlgItemText(id);
    else
        m_Dlg.SetDlgItemText(id, value);
}

// On load the limit is set before the text. On save, text longer than maxChars marks the exchange
// failed and leaves value as it was; a maxChars of 0 or less checks nothing.
void DataExchange::Text(int id, std::string& value, int maxChars)
{
    if (!bSave) {
        m_Dlg.LimitText(id, maxChars);
        m_Dlg.SetDlgItemText(id, value);
        return;
    }
    const std::string text = m_Dlg.GetDlgItemText(id);
    if (maxChars > 0 && static_cast<int>(text.size()) > maxChars) {
        m_bFailed = true;
        return;
    }
    value = text;
}

// On save, strtol reads base 10. Empty text or anything left after the number ("12a", "12 ") fails
// and leaves value unchanged; leading white space is accepted by strtol, so " 12" gives 12.
void DataExchange::Text(int id, int& value)
{
    if (!bSave) {
        m_Dlg.SetDlgItemText(id, std::to_string(value));
        return;
    }
    const std::string text = m_Dlg.GetDlgItemText(id);
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end) {
        m_bFailed = true;
        return;
    }
    value = static_cast<int>(v);
}

void DataExchange::Check(int id, int& value)
{
    if (bSave)
        value = m_Dlg.IsDlgButtonChecked(id);
    else
        m_Dlg.CheckDlgButton(id, value);
}

// On load a row out of range clears the selection to LB_ERR, because SetCurSel does so.
void DataExchange::ListIndex(int id, int& value)
{
    if (bSave)
        value = m_Dlg.GetCurSel(id);
    else
        m_Dlg.SetCurSel(id, value);
}

// On load the first row starting with the value, case folded, is selected, not an exact match; a
// value that starts no row leaves the selection as it was. On save the edit text is read, which
// SetCurSel and Select keep equal to the selected row of a combo box.
void DataExchange::CBString(int id, std::string& value)
{
    if (bSave)
        value = m_Dlg.GetDlgItemText(id);
    else
        m_Dlg.SelectString(id, -1, value);
}

// --- Paint context ------------------------------------------------------------------------------------

COLORREF PaintContext::SetTextColor(COLORREF color) { return std::exchange(m_TextColor, color); }

// Returns the previous mode. TextOut records a text as transparent only while the mode is 1.
int PaintContext::SetBkMode(int mode) { return std::exchange(m_BkMode, mode); }

void PaintContext::TextOut(int x, int y, const std::string& text)
{
    m_Texts.push_back({x, y, text, m_TextColor, m_BkMode == 1});
}

// Only recorded, nothing is drawn; the shared pointer keeps the picture alive as long as the paint
// record.
void PaintContext::DrawPicture(int id, std::shared_ptr<const Picture> picture, const RECT& rc)
{
    m_Pictures.push_back({id, std::move(picture), rc});
}

// --- Dialog -------------------------------------------------------------------------------------------

Dialog::Dialog(DialogTemplate tmpl) : m_Template(std::move(tmpl)), m_strTitle(m_Template.strTitle)
{
    // Each template control becomes a record with its rectangle in pixels and its style. Records
    // are keyed by id, so a repeated id keeps the last template's record while m_Order lists the
    // id twice.
    for (const auto& c : m_Template.controls) {
        Control control;
        control.tmpl = c;
        control.rc = DialogUnitsToPixels(c.x, c.y, c.cx, c.cy);
        control.dwStyle = c.dwStyle;
        m_Controls[c.nId] = control;
        m_Order.push_back(c.nId);
    }
    const RECT rc = DialogUnitsToPixels(0, 0, m_Template.cx, m_Template.cy);
    m_rcWindow = rc;
}

// DestroyWindow also destroys the pages this dialog owns.
Dialog::~Dialog() { DestroyWindow(); }

Dialog* Dialog::FromHandle(HWND hWnd) { return detail::DialogOf(hWnd); }

// WM_COMMAND carries the id in the low word and the code in the high word; the code is
// sign-extended through int16, so 0xFFFF arrives as -1. Every message not listed is answered with
// 0 and does nothing.
LRESULT Dialog::WindowProc(std::uint32_t msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CLOSE: Close(); return 0;
    case WM_COMMAND: Notify(LOWORD(wParam), static_cast<std::int16_t>(HIWORD(wParam))); return 0;
    case WM_PAINT: Paint(); return 0;
    case WM_TIMER: Tick(static_cast<unsigned>(wParam)); return 0;
    default: return 0;
    }
}

Dialog::Control* Dialog::Find(int id)
{
    auto it = m_Controls.find(id);
    return it == m_Controls.end() ? nullptr : &it->second;
}

const Dialog::Control* Dialog::Find(int id) const
{
    auto it = m_Controls.find(id);
    return it == m_Controls.end() ? nullptr : &it->second;
}

// What the user could act on: the dialog is open and the control exists, is enabled and is
// visible. Script steps aimed at anything else are refused.
Dialog::Control* Dialog::Reachable(int id)
{
    Control* c = Find(id);
    return c && m_bOpen && c->tmpl.bEnabled && c->tmpl.bVisible ? c : nullptr;
}

// This dialog is searched first, then each visible owned page in the order it opened, depth first.
// The first match wins, so an id present on both the dialog and a page goes to the dialog.
Dialog* Dialog::Target(int id)
{
    if (Reachable(id))
        return this;
    for (Dialog* page : m_Owned)
        if (page->IsWindowVisible())
            if (Dialog* d = page->Target(id))
                return d;
    return nullptr;
}

// The procedure passes messages on only while m_bOpen is true, so messages that arrive after
// DestroyWindow are dropped with 0. The owner is the parent, or else the active window. The dialog
// is registered and linked to its owner dialog before OnInitDialog so handlers can find it;
// OnInitDialog may close it, which is why the controls are journaled only if it is still open.
bool Dialog::Open(HWND hParent)
{
    m_hParent = hParent;
    m_hOwner = hParent ? hParent : GetActiveWindow();
    const auto procedure = [this](std::uint32_t msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        return m_bOpen ? WindowProc(msg, wParam, lParam) : 0;
    };
    if (!m_Window.Open(this, m_strTitle, procedure))
        return false;
    m_bOpen = true;
    m_nResult = 0;
    m_nFocus = 0;
    detail::RegisterOpenDialog(this);
    if (Dialog* owner = GetOwnerDialog())
        owner->m_Owned.push_back(this);
    JournalLine("dialog " + std::to_string(m_Template.nId) + " open \"" + m_Template.strTitle + "\"");
    OnInitDialog();
    if (m_bOpen)
        JournalControls();
    SyncWindow();
    return true;
}

// The static_assert ties the number of names to the enumerators up to Picture, so a type added
// without a name fails to compile. Each line holds "control", the dialog id, the control id, the
// kind and the quoted text, then flags for state, checks and rows.
void Dialog::JournalControls() const
{
    static const char* const kinds[] = {"static", "button", "button", "radio", "check",    "edit",
                                        "list",   "combo",  "group",  "tab",   "listview", "picture"};
    static_assert(std::size(kinds) == static_cast<std::size_t>(ControlType::Picture) + 1);
    const std::string head = "control " + std::to_string(m_Template.nId) + " ";
    for (int id : m_Order) {
        const Control* c = Find(id);
        if (!c)
            continue;
        const ControlType type = c->tmpl.type;
        std::string line =
            head + std::to_string(id) + " " + kinds[static_cast<int>(type)] + " " + JournalQuoted(c->tmpl.strText);
        if (!c->tmpl.bEnabled)
            line += " disabled";
        if (!c->tmpl.bVisible)
            line += " hidden";
        if (type == ControlType::Edit && (c->dwStyle & ES_READONLY))
            line += " read-only";
        if (type == ControlType::ComboBox && (c->dwStyle & CBS_DROPDOWNLIST) == CBS_DROPDOWNLIST)
            line += " list-only";
        if (type == ControlType::RadioButton || type == ControlType::CheckBox)
            line += c->nCheck == BST_CHECKED ? " checked" : " unchecked";
        if (type == ControlType::ListBox || type == ControlType::ComboBox || type == ControlType::TabControl) {
            line += " rows " + std::to_string(c->rows.size());
            // A selection outside the rows, LB_ERR included, is journaled as "selected none".
            const bool bSelected = c->nCurSel >= 0 && c->nCurSel < static_cast<int>(c->rows.size());
            line += bSelected ? " selected " + std::to_string(c->nCurSel) + " " + JournalQuoted(c->rows[c->nCurSel])
                              : std::string(" selected none");
        }
        if (type == ControlType::ListView)
            line += " rows " + std::to_string(c->cells.size());
        JournalLine(line);
    }
}

// Returns -1 when the dialog is already open or its window cannot be made; visibility is set
// before Open so that OnInitDialog sees the dialog as shown. Either the user loop runs the dialog,
// or, when the script plays the user or the loop returns false, the script loop below does.
int Dialog::DoModal(HWND hParent)
{
    if (m_bOpen)
        return -1;
    m_bVisible = true;
    const HWND hPrevActive = GetActiveWindow();
    if (!Open(hParent)) {
        m_bVisible = false;
        return -1;
    }
    if (m_bOpen)
        platform::ui::SetActiveWindow(GetSafeHwnd());
    // The loop takes every message of the thread itself, so the keys go through the dialog's
    // navigation (Tab, Enter, Esc) before they reach a control.
    if (m_bOpen && !ScriptPlaysTheUser() && m_Window.RunUserLoop(hParent, [this] { return m_bOpen; })) {
        // Left open only when the program quits.
        Close();
        if (m_bOpen)
            EndDialog(IDCANCEL);
    }
    // Each turn first dispatches queued UI messages, which may close the dialog. With no step left
    // the dialog is closed. A message-box step fails, because only this dialog is open, and a
    // refused step fails with the reason from WhyRefused.
    ScriptStep step;
    while (m_bOpen) {
        DispatchUiMessages();
        if (!m_bOpen)
            break;
        if (!TakeStep(step)) {
            Close();
            if (m_bOpen)
                EndDialog(IDCANCEL);  // a dialog that refuses to close cannot outlive its script
            break;
        }
        if (step.kind == ScriptStep::Kind::Box)
            FailScript(step, "no message box is open, dialog " + std::to_string(m_Template.nId) + " is");
        else if (!Perform(step))
            FailScript(step, WhyRefused(step));
        SyncWindow();
    }
    // The result is whatever EndDialog set; Open resets it to 0, so a dialog destroyed without
    // EndDialog returns 0.
    m_Timers.clear();
    platform::ui::SetActiveWindow(hPrevActive);
    return m_nResult;
}

// Shows the dialog only when the template says so. Returns false if OnInitDialog closed the
// dialog, even though its window opened.
bool Dialog::Create(HWND hParent)
{
    if (m_bOpen)
        return false;
    m_bVisible = m_Template.bVisibleOnCreate;
    if (!Open(hParent))
        m_bVisible = false;
    return m_bOpen;
}

// Does nothing once closed. Each owned page removes itself from m_Owned as it is destroyed, which
// is what ends the loop. m_bOpen turns false before the owner link, registry and window go, so
// calls made back into this dialog on the way return early.
void Dialog::DestroyWindow()
{
    if (!m_bOpen)
        return;
    // Owned windows go with their owner.
    while (!m_Owned.empty())
        m_Owned.back()->DestroyWindow();
    m_bOpen = false;
    m_bVisible = false;
    m_Timers.clear();
    if (Dialog* owner = GetOwnerDialog())
        std::erase(owner->m_Owned, this);
    detail::UnregisterOpenDialog(this);
    detail::DropUiMessages(m_Window.Handle());
    m_Window.Close();
    JournalLine("dialog " + std::to_string(m_Template.nId) + " end " + std::to_string(m_nResult));
}

void Dialog::EndDialog(int result)
{
    m_nResult = result;
    DestroyWindow();
}

// Control steps go through Target to the dialog or page that holds the reachable control. Ok only
// clicks IDOK on this dialog, which must be reachable. Wait always succeeds, and Call succeeds
// even without a function.
bool Dialog::Perform(const ScriptStep& step)
{
    switch (step.kind) {
    case ScriptStep::Kind::Click:
        if (Dialog* d = Target(step.nId))
            return d->Click(step.nId);
        return false;
    case ScriptStep::Kind::Select:
        if (Dialog* d = Target(step.nId))
            return d->Select(step.nId, step.nValue);
        return false;
    case ScriptStep::Kind::Type:
        if (Dialog* d = Target(step.nId))
            return d->Type(step.nId, step.strText);
        return false;
    case ScriptStep::Kind::DoubleClick:
        if (Dialog* d = Target(step.nId))
            return d->DoubleClick(step.nId, step.nValue, step.nValue2);
        return false;
    case ScriptStep::Kind::Ok: return Click(IDOK);
    case ScriptStep::Kind::Cancel:
        if (!m_bOpen)
            return false;
        // Escape reaches IDCANCEL even without a Cancel button, but not a disabled one.
        if (const Control* c = Find(IDCANCEL); c && !(c->tmpl.bEnabled && c->tmpl.bVisible))
            return false;
        Notify(IDCANCEL, BN_CLICKED);
        return true;
    case ScriptStep::Kind::Close:
        if (!m_bOpen)
            return false;
        Close();
        return true;
    case ScriptStep::Kind::Wait: Wait(static_cast<unsigned>(step.nValue)); return true;
    case ScriptStep::Kind::Paint:
        if (!m_bOpen)
            return false;
        Paint();
        return true;
    case ScriptStep::Kind::Move:
        if (!m_bOpen)
            return false;
        MoveTo(step.nValue, step.nValue2);
        return true;
    case ScriptStep::Kind::Focus:
        if (Dialog* d = Target(step.nId))
            return d->Focus(step.nId);
        return false;
    case ScriptStep::Kind::Activate: return PerformActivate(step.nId);
    case ScriptStep::Kind::Call:
        if (step.fnCall)
            step.fnCall(*this);
        return true;
    case ScriptStep::Kind::Box: return false;
    }
    return false;
}

// Tells apart three cases for control steps: no dialog or page has the id; a reachable control
// exists but its type does not take the step (typing into a check box, say); or the control is
// disabled or hidden. Close, Paint and Move fail only on a closed dialog and get the general text.
std::string Dialog::WhyRefused(const ScriptStep& step)
{
    const std::string dialog = "dialog " + std::to_string(m_Template.nId);
    switch (step.kind) {
    case ScriptStep::Kind::Activate: return "no open dialog " + std::to_string(step.nId) + " the user can activate";
    case ScriptStep::Kind::Ok: return dialog + " has no OK button the user can reach";
    case ScriptStep::Kind::Cancel: return dialog + "'s Cancel button is disabled or hidden";
    case ScriptStep::Kind::Close:
    case ScriptStep::Kind::Paint:
    case ScriptStep::Kind::Move: break;
    default: {
        const std::string control = "control " + std::to_string(step.nId);
        std::vector<Dialog*> dialogs{this};
        // The list grows while it is walked by index, so pages of pages are collected too; an
        // index stays valid when insert reallocates, where an iterator would not.
        for (size_t k = 0; k < dialogs.size(); ++k)
            dialogs.insert(dialogs.end(), dialogs[k]->m_Owned.begin(), dialogs[k]->m_Owned.end());
        const auto has =
            std::find_if(dialogs.begin(), dialogs.end(), [&](Dialog* d) { return d->HasControl(step.nId); });
        if (has == dialogs.end())
            return dialog + " has no " + control;
        if (Dialog* d = Target(step.nId))
            return control + " of dialog " + std::to_string(d->m_Template.nId) + " does not take this step";
        return control + " is disabled or hidden";
    }
    }
    return dialog + " cannot take this step";
}

// A template id of 0 means this dialog. Any dialog in the chain of owners above this one is
// refused, as is a dialog that is not visible.
bool Dialog::PerformActivate(int templateId)
{
    Dialog* d = templateId == 0 ? this : FindOpenDialog(templateId);
    // The owners of a modal dialog are disabled while it runs.
    for (Dialog* owner = GetOwnerDialog(); d && owner; owner = owner->GetOwnerDialog())
        if (owner == d)
            return false;
    return d && d->Activate();
}

bool Dialog::Activate()
{
    if (!IsWindowVisible())
        return false;
    const HWND hSelf = GetSafeHwnd();
    const HWND hPrevious = platform::ui::SetActiveWindow(hSelf);
    // A dialog already active takes no messages. Otherwise the previous window is told first; its
    // handler may close this dialog, so this dialog's own WM_ACTIVATE goes only while it is still
    // open.
    if (hPrevious == hSelf)
        return true;
    if (platform::win::IsWindow(hPrevious))
        platform::win::SendMessage(hPrevious, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hSelf));
    if (m_bOpen)
        WindowProc(WM_ACTIVATE, WA_CLICKACTIVE, reinterpret_cast<LPARAM>(hPrevious));
    return true;
}

// Only edits, lists, combo boxes, list views and tabs take focus; buttons and statics refuse it.
// The old control hears of its loss first, and its handler may move the focus or close the dialog,
// so the gain is sent only if the focus is still on id and the dialog is open.
bool Dialog::Focus(int id)
{
    Control* c = Reachable(id);
    if (!c)
        return false;
    switch (c->tmpl.type) {
    case ControlType::Edit:
    case ControlType::ListBox:
    case ControlType::ComboBox:
    case ControlType::ListView:
    case ControlType::TabControl: break;
    default: return false;
    }
    if (m_nFocus == id)
        return true;
    const int previous = std::exchange(m_nFocus, id);
    if (previous)
        NotifyFocus(previous, false);
    if (m_bOpen && m_nFocus == id)
        NotifyFocus(id, true);
    return true;
}

// Edits, list boxes and combo boxes report through OnCommand codes; every other type, such as list
// views and tabs, through OnNotify with NM_SETFOCUS or NM_KILLFOCUS.
void Dialog::NotifyFocus(int id, bool gained)
{
    const Control* c = Find(id);
    if (!c || !m_bOpen)
        return;
    switch (c->tmpl.type) {
    case ControlType::Edit: Notify(id, gained ? EN_SETFOCUS : EN_KILLFOCUS); break;
    case ControlType::ListBox: Notify(id, gained ? LBN_SETFOCUS : LBN_KILLFOCUS); break;
    case ControlType::ComboBox: Notify(id, gained ? CBN_SETFOCUS : CBN_KILLFOCUS); break;
    default: {
        NotifyInfo info;
        info.code = gained ? NM_SETFOCUS : NM_KILLFOCUS;
        OnNotify(id, info);
    }
    }
}

bool Dialog::Click(int id)
{
    Control* c = Reachable(id);
    if (!c)
        return false;
    switch (c->tmpl.type) {
    case ControlType::CheckBox:
    case ControlType::RadioButton:
    case ControlType::PushButton:
    case ControlType::DefPushButton: break;
    default: return false;
    }
    // When the window takes the click itself, the record here is not touched and nothing is
    // notified from this method.
    if (m_Window.Drive(detail::UserAct::Click, id, 0, 0, {}))
        return true;
    switch (c->tmpl.type) {
    case ControlType::CheckBox:
        if (c->tmpl.bAuto)
            c->nCheck = c->nCheck == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        break;
    case ControlType::RadioButton:
        if (c->tmpl.bAuto) {
            // The group runs from the radio that starts it to the next one that starts another.
            auto pos = std::find(m_Order.begin(), m_Order.end(), id);
            auto first = pos;
            while (first != m_Order.begin() && !Find(*first)->tmpl.bGroup)
                --first;
            for (auto it = first; it != m_Order.end(); ++it) {
                Control* r = Find(*it);
                if (it != first && r->tmpl.bGroup)
                    break;
                if (r->tmpl.type == ControlType::RadioButton)
                    r->nCheck = BST_UNCHECKED;
            }
            c->nCheck = BST_CHECKED;
        }
        break;
    default: break;
    }
    Notify(id, BN_CLICKED);
    return true;
}

// The row must exist. For a tab, a nonzero answer to TCN_SELCHANGING keeps the old tab and the
// step still counts as taken; TCN_SELCHANGE follows only while the dialog is open. A combo box's
// text follows the selected row.
bool Dialog::Select(int id, int row)
{
    Control* c = Reachable(id);
    if (!c ||
        (c->tmpl.type != ControlType::ListBox && c->tmpl.type != ControlType::ComboBox &&
         c->tmpl.type != ControlType::TabControl))
        return false;
    if (row < 0 || row >= static_cast<int>(c->rows.size()))
        return false;
    if (m_Window.Drive(detail::UserAct::Select, id, row, 0, {}))
        return true;
    if (c->tmpl.type == ControlType::TabControl) {
        NotifyInfo changing;
        changing.code = TCN_SELCHANGING;
        if (OnNotify(id, changing) != 0)
            return true;  // the dialog refused the change
        c->nCurSel = row;
        NotifyInfo changed;
        changed.code = TCN_SELCHANGE;
        if (m_bOpen)
            OnNotify(id, changed);
        SyncWindow();
        return true;
    }
    c->nCurSel = row;
    if (c->tmpl.type == ControlType::ComboBox)
        c->tmpl.strText = c->rows[row];
    Notify(id, c->tmpl.type == ControlType::ListBox ? LBN_SELCHANGE : CBN_SELCHANGE);
    return true;
}

// Replaces the whole text, not appends to it. A read-only edit is refused, and so is a
// drop-down-list combo; that style's bits contain the drop-down bit, which is why the whole mask
// is compared.
bool Dialog::Type(int id, const std::string& text)
{
    Control* c = Reachable(id);
    if (!c || (c->tmpl.type != ControlType::Edit && c->tmpl.type != ControlType::ComboBox))
        return false;
    if (c->tmpl.type == ControlType::Edit && (c->dwStyle & ES_READONLY))
        return false;
    if (c->tmpl.type == ControlType::ComboBox && (c->dwStyle & CBS_DROPDOWNLIST) == CBS_DROPDOWNLIST)
        return false;
    if (m_Window.Drive(detail::UserAct::Type, id, 0, 0, text))
        return true;
    // Cut by bytes to the limit: a limit of 5 turns "abcdefg" into "abcde".
    c->tmpl.strText = c->tmpl.nLimitText > 0 ? text.substr(0, static_cast<size_t>(c->tmpl.nLimitText)) : text;
    Notify(id, c->tmpl.type == ControlType::Edit ? EN_CHANGE : CBN_EDITCHANGE);
    return true;
}

bool Dialog::DoubleClick(int id, int row, int subItem)
{
    Control* c = Reachable(id);
    if (!c || c->tmpl.type != ControlType::ListView)
        return false;
    if (m_Window.Drive(detail::UserAct::DoubleClick, id, row, subItem, {}))
        return true;
    NotifyInfo info;
    info.code = NM_DBLCLK;
    // A row outside the items is sent as -1 with sub-item -1; the sub-item is not checked against
    // the columns.
    info.nItem = row >= 0 && row < static_cast<int>(c->cells.size()) ? row : -1;
    info.nSubItem = info.nItem >= 0 ? subItem : -1;
    OnNotify(id, info);
    return true;
}

// OnClose decides whether the dialog really ends, which is why callers check m_bOpen afterwards.
void Dialog::Close()
{
    if (m_bOpen)
        OnClose();
}

// Each round scans every timer for the earliest due at or before end, since OnTimer may set or
// kill timers. The clock jumps to that due time and the timer's next due moves on by its period
// (at least 1, so a period of 0 cannot loop forever). With period 100, due 100 and Wait(250) from
// 0, it fires at 100 and 200, the clock ends at 250 and the next due is 300.
void Dialog::RunTimers(unsigned long long end)
{
    while (m_bOpen) {
        auto next = m_Timers.end();
        for (auto it = m_Timers.begin(); it != m_Timers.end(); ++it)
            if (it->second.ullDue <= end && (next == m_Timers.end() || it->second.ullDue < next->second.ullDue))
                next = it;
        if (next == m_Timers.end())
            break;
        m_ullNowMs = next->second.ullDue;
        const unsigned id = next->first;
        next->second.ullDue += std::max(1u, next->second.nPeriod);
        OnTimer(id);
    }
    m_ullNowMs = end;
}

// A tick from the real window; the next due counts from the virtual now, not from the old due
// time.
void Dialog::Tick(unsigned id)
{
    const auto it = m_Timers.find(id);
    if (it == m_Timers.end())
        return;
    // The next period of the virtual clock counts from this tick, so a `wait` after it does not
    // fire the same period twice.
    it->second.ullDue = m_ullNowMs + std::max(1u, it->second.nPeriod);
    OnTimer(id);
    SyncWindow();
}

void Dialog::Wait(unsigned ms)
{
    // The dialog and its pages share the time that passes; each page keeps its own clock.
    const unsigned long long end = m_ullNowMs + ms;
    RunTimers(end);
    // A copy, because OnTimer may close pages; a page is waited only if it is still owned when its
    // turn comes.
    const std::vector<Dialog*> pages = m_Owned;
    for (Dialog* page : pages)
        if (std::find(m_Owned.begin(), m_Owned.end(), page) != m_Owned.end())
            page->Wait(ms);
}

// OnPaint draws into a fresh context, which is kept as the last paint. Each visible list view then
// gets the custom-draw sequence: prepaint, item notices only when CDRF_NOTIFYITEMDRAW was
// answered, sub-item notices only when the item answered CDRF_NOTIFYSUBITEMDRAW. The control is
// looked up again after every handler, and painting stops if it is gone.
void Dialog::PaintOne()
{
    PaintContext dc;
    OnPaint(dc);
    m_LastPaint = std::move(dc);
    for (int id : m_Order) {
        Control* c = Find(id);
        if (!m_bOpen)
            return;
        if (!c || c->tmpl.type != ControlType::ListView || !c->tmpl.bVisible)
            continue;
        NotifyInfo pre;
        pre.code = NM_CUSTOMDRAW;
        pre.dwDrawStage = CDDS_PREPAINT;
        const LRESULT wantItems = OnNotify(id, pre);
        c = Find(id);
        if (!c)
            return;
        for (int row = 0; row < static_cast<int>(c->cells.size()); ++row) {
            NotifyInfo item;
            item.code = NM_CUSTOMDRAW;
            item.dwDrawStage = CDDS_ITEMPREPAINT;
            item.nItem = row;
            const LRESULT wantSub = (wantItems & CDRF_NOTIFYITEMDRAW) ? OnNotify(id, item) : CDRF_DODEFAULT;
            c = Find(id);
            if (!c)
                return;
            // A list view without columns still has its one column of item text drawn.
            const int columns = std::max<int>(1, static_cast<int>(c->columns.size()));
            for (int col = 0; col < columns; ++col) {
                NotifyInfo cell = item;
                cell.nSubItem = col;
                if (wantSub & CDRF_NOTIFYSUBITEMDRAW) {
                    cell.dwDrawStage = CDDS_SUBITEM | CDDS_ITEMPREPAINT;
                    OnNotify(id, cell);
                }
                c = Find(id);
                if (!c)
                    return;
                // The colours left in the notice after the handlers, or its defaults when none
                // ran, are what GetCellColors reports for that cell.
                c->drawn[{row, col}] = {cell.clrText, cell.clrTextBk};
            }
        }
    }
}

// Nothing is painted while closed or hidden; owned pages paint after their owner, from a copy of
// the list, since painting may close them.
void Dialog::Paint()
{
    if (!m_bOpen || !m_bVisible)
        return;
    PaintOne();
    const std::vector<Dialog*> pages = m_Owned;
    for (Dialog* page : pages)
        if (std::find(m_Owned.begin(), m_Owned.end(), page) != m_Owned.end())
            page->Paint();
}

void Dialog::MoveTo(int x, int y)
{
    const int w = m_rcWindow.right - m_rcWindow.left;
    const int h = m_rcWindow.bottom - m_rcWindow.top;
    m_rcWindow = RECT{x, y, x + w, y + h};
}

// OnCommand is reached only while open; SyncWindow returns early by itself when closed.
void Dialog::Notify(int id, int notify)
{
    if (m_bOpen)
        OnCommand(id, notify);
    SyncWindow();
}

void Dialog::SyncWindow()
{
    if (!m_bOpen)
        return;
    m_Window.Sync();
    for (Dialog* page : m_Owned)
        page->SyncWindow();
}

ControlType Dialog::GetControlType(int id) const
{
    const Control* c = Find(id);
    return c ? c->tmpl.type : ControlType::Static;
}

// Handles only BN_CLICKED on IDOK and IDCANCEL and returns whether it handled the command.
bool Dialog::OnCommand(int id, int notify)
{
    if (notify != BN_CLICKED)
        return false;
    if (id == IDOK) {
        OnOK();
        return true;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

void Dialog::OnOK()
{
    // A failed exchange keeps the dialog open with its controls as they are.
    if (UpdateData(true))
        EndDialog(IDOK);
}

void Dialog::SetWindowText(const std::string& title)
{
    m_strTitle = title;
    m_Window.SetTitle(m_strTitle);
}

// OnShowWindow is called only on a real change of visibility of an open dialog.
void Dialog::ShowWindow(bool show)
{
    if (!m_bOpen || m_bVisible == show)
        return;
    m_bVisible = show;
    OnShowWindow(show);
    SyncWindow();
}

// The client area is the whole window size with no frame, at origin 0,0.
RECT Dialog::GetClientRect() const
{
    return RECT{0, 0, m_rcWindow.right - m_rcWindow.left, m_rcWindow.bottom - m_rcWindow.top};
}

RECT Dialog::ClientToScreen(RECT rc) const
{
    rc.left += m_rcWindow.left;
    rc.right += m_rcWindow.left;
    rc.top += m_rcWindow.top;
    rc.bottom += m_rcWindow.top;
    return rc;
}

// Repaints only this dialog, not its pages, and only when it is visible.
void Dialog::MoveWindow(const RECT& rcScreen, bool repaint)
{
    m_rcWindow = rcScreen;
    if (repaint && IsWindowVisible())
        PaintOne();
}

void Dialog::CenterWindow()
{
    const RECT rc = m_Window.CentredRect(m_rcWindow, m_hOwner);
    MoveTo(rc.left, rc.top);
}

// The window's measurement while open and when it can measure, else 6 pixels per byte and 14 high.
SIZE Dialog::GetTextExtent(const std::string& text) const
{
    int cx = 0;
    int cy = 0;
    if (m_bOpen && m_Window.MeasureText(text, cx, cy))
        return SIZE{cx, cy};
    return TextExtent(text);
}

namespace detail {

// Centres the size on a screen of kScreenWidth × kScreenHeight; halves round down, so a width of
// 101 starts 50 pixels left of the middle.
RECT StandInCentredRect(const RECT& rc)
{
    const int w = rc.right - rc.left;
    const int h = rc.bottom - rc.top;
    const int left = kScreenWidth / 2 - w / 2;
    const int top = kScreenHeight / 2 - h / 2;
    return RECT{left, top, left + w, top + h};
}

}  // namespace detail

// A second control with an id already in use is refused. The rectangle is taken as client pixels,
// with no dialog-unit conversion.
bool Dialog::CreateControl(const ControlTemplate& tmpl, const RECT& rcClient)
{
    if (m_Controls.count(tmpl.nId))
        return false;
    Control control;
    control.tmpl = tmpl;
    control.rc = rcClient;
    m_Controls[tmpl.nId] = control;
    m_Order.push_back(tmpl.nId);
    return true;
}

void Dialog::EnableWindow(int id, bool enable)
{
    if (Control* c = Find(id))
        c->tmpl.bEnabled = enable;
}

bool Dialog::IsWindowEnabled(int id) const
{
    const Control* c = Find(id);
    return c && c->tmpl.bEnabled;
}

void Dialog::ShowWindow(int id, bool show)
{
    if (Control* c = Find(id))
        c->tmpl.bVisible = show;
}

bool Dialog::IsWindowVisible(int id) const
{
    const Control* c = Find(id);
    return c && c->tmpl.bVisible;
}

RECT Dialog::GetItemRect(int id) const
{
    const Control* c = Find(id);
    return c ? c->rc : RECT{};
}

RECT Dialog::GetItemScreenRect(int id) const { return ClientToScreen(GetItemRect(id)); }

void Dialog::MoveItem(int id, const RECT& rcClient)
{
    if (Control* c = Find(id))
        c->rc = rcClient;
}

void Dialog::CheckDlgButton(int id, int check)
{
    if (Control* c = Find(id))
        c->nCheck = check;
}

int Dialog::IsDlgButtonChecked(int id) const
{
    const Control* c = Find(id);
    return c ? c->nCheck : BST_UNCHECKED;
}

// Every id in the inclusive range is set, ids without records are skipped, and nothing is
// notified.
void Dialog::CheckRadioButton(int firstId, int lastId, int checkId)
{
    for (int id = firstId; id <= lastId; ++id)
        CheckDlgButton(id, id == checkId ? BST_CHECKED : BST_UNCHECKED);
}

// Only an edit sends EN_CHANGE, as a real edit does when its text is set; other types change
// quietly.
void Dialog::SetDlgItemText(int id, const std::string& text)
{
    Control* c = Find(id);
    if (!c)
        return;
    c->tmpl.strText = text;
    if (c->tmpl.type == ControlType::Edit)
        Notify(id, EN_CHANGE);
}

std::string Dialog::GetDlgItemText(int id) const
{
    const Control* c = Find(id);
    return c ? c->tmpl.strText : std::string();
}

// A limit of 0 or less is stored as 0, no limit; text already there is not cut.
void Dialog::LimitText(int id, int chars)
{
    if (Control* c = Find(id))
        c->tmpl.nLimitText = chars > 0 ? chars : 0;
}

int Dialog::GetLimitText(int id) const
{
    const Control* c = Find(id);
    return c ? c->tmpl.nLimitText : 0;
}

// Sorted lists insert after any row that compares equal. The selection index moves up when the row
// lands at or before it, so the same text stays selected: rows "a","c" with "c" selected, adding
// "B" gives index 1 and selection 2.
int Dialog::AddString(int id, const std::string& text)
{
    Control* c = Find(id);
    if (!c)
        return LB_ERR;
    if (!c->tmpl.bSort) {
        c->rows.push_back(text);
        return static_cast<int>(c->rows.size() - 1);
    }
    const auto pos = std::upper_bound(c->rows.begin(), c->rows.end(), text, LessNoCase);
    const int index = static_cast<int>(pos - c->rows.begin());
    c->rows.insert(pos, text);
    if (c->nCurSel >= index)
        ++c->nCurSel;
    return index;
}

// An index out of range, -1 included, appends; the sort flag is not applied here.
int Dialog::InsertString(int id, int index, const std::string& text)
{
    Control* c = Find(id);
    if (!c)
        return LB_ERR;
    if (index < 0 || index > static_cast<int>(c->rows.size()))
        index = static_cast<int>(c->rows.size());
    c->rows.insert(c->rows.begin() + index, text);
    if (c->nCurSel >= index)
        ++c->nCurSel;
    return index;
}

// The selection goes to LB_ERR; a combo box keeps its text.
void Dialog::ResetContent(int id)
{
    if (Control* c = Find(id)) {
        c->rows.clear();
        c->nCurSel = LB_ERR;
    }
}

int Dialog::GetCount(int id) const
{
    const Control* c = Find(id);
    return c ? static_cast<int>(c->rows.size()) : LB_ERR;
}

// A row out of range clears the selection and returns LB_ERR. No notification is sent, unlike
// Select.
int Dialog::SetCurSel(int id, int row)
{
    Control* c = Find(id);
    if (!c)
        return LB_ERR;
    if (row < 0 || row >= static_cast<int>(c->rows.size())) {
        c->nCurSel = LB_ERR;
        return LB_ERR;
    }
    c->nCurSel = row;
    if (c->tmpl.type == ControlType::ComboBox)
        c->tmpl.strText = c->rows[row];
    return row;
}

int Dialog::GetCurSel(int id) const
{
    const Control* c = Find(id);
    return c ? c->nCurSel : LB_ERR;
}

std::string Dialog::GetLBText(int id, int row) const
{
    const Control* c = Find(id);
    if (!c || row < 0 || row >= static_cast<int>(c->rows.size()))
        return {};
    return c->rows[row];
}

// The search starts just after `after` and wraps; -1 or an out-of-range value starts at row 0.
// With rows "ab","Ac","b", after 0 and prefix "a", row 1 is selected.
int Dialog::SelectString(int id, int after, const std::string& prefix)
{
    Control* c = Find(id);
    if (!c || c->rows.empty())
        return LB_ERR;
    const int n = static_cast<int>(c->rows.size());
    const int start = after < 0 || after >= n ? 0 : after + 1;
    for (int k = 0; k < n; ++k) {
        const int row = (start + k) % n;
        if (StartsWithNoCase(c->rows[row], prefix))
            return SetCurSel(id, row);
    }
    return LB_ERR;
}

std::uint32_t Dialog::GetStyle(int id) const
{
    const Control* c = Find(id);
    return c ? c->dwStyle : 0;
}

void Dialog::ModifyStyle(int id, std::uint32_t remove, std::uint32_t add)
{
    if (Control* c = Find(id))
        c->dwStyle = (c->dwStyle & ~remove) | add;
}

std::uint32_t Dialog::GetExtendedStyle(int id) const
{
    const Control* c = Find(id);
    return c ? c->dwExStyle : 0;
}

void Dialog::SetExtendedStyle(int id, std::uint32_t style)
{
    if (Control* c = Find(id))
        c->dwExStyle = style;
}

// A column out of range is appended. Rows that already reach that column get an empty cell there;
// shorter rows are left alone, as missing cells read as empty anyway.
int Dialog::InsertColumn(int id, int col, const std::string& text, int format, int width)
{
    Control* c = Find(id);
    if (!c || c->tmpl.type != ControlType::ListView)
        return -1;
    if (col < 0 || col > static_cast<int>(c->columns.size()))
        col = static_cast<int>(c->columns.size());
    c->columns.insert(c->columns.begin() + col, ListViewColumn{text, width});
    for (auto& row : c->cells)
        if (static_cast<int>(row.size()) > col)
            row.insert(row.begin() + col, std::string());
    return col;
}

bool Dialog::DeleteColumn(int id, int col)
{
    Control* c = Find(id);
    if (!c || col < 0 || col >= static_cast<int>(c->columns.size()))
        return false;
    c->columns.erase(c->columns.begin() + col);
    for (auto& row : c->cells)
        if (static_cast<int>(row.size()) > col)
            row.erase(row.begin() + col);
    return true;
}

int Dialog::GetColumnCount(int id) const
{
    const Control* c = Find(id);
    return c ? static_cast<int>(c->columns.size()) : 0;
}

std::string Dialog::GetColumnText(int id, int col) const
{
    const Control* c = Find(id);
    return c && col >= 0 && col < static_cast<int>(c->columns.size()) ? c->columns[col].strText : std::string();
}

int Dialog::GetColumnWidth(int id, int col) const
{
    const Control* c = Find(id);
    return c && col >= 0 && col < static_cast<int>(c->columns.size()) ? c->columns[col].nWidth : 0;
}

// The new row holds only its column-0 text; other cells come from SetItemText.
int Dialog::InsertItem(int id, int row, const std::string& text)
{
    Control* c = Find(id);
    if (!c || c->tmpl.type != ControlType::ListView)
        return -1;
    if (row < 0 || row > static_cast<int>(c->cells.size()))
        row = static_cast<int>(c->cells.size());
    c->cells.insert(c->cells.begin() + row, std::vector<std::string>{text});
    return row;
}

// Column 0 is always allowed, even without columns; any other column must exist. The row grows
// with empty cells up to the column written.
bool Dialog::SetItemText(int id, int row, int col, const std::string& text)
{
    Control* c = Find(id);
    if (!c || row < 0 || row >= static_cast<int>(c->cells.size()) || col < 0)
        return false;
    if (col > 0 && col >= static_cast<int>(c->columns.size()))
        return false;
    auto& cells = c->cells[row];
    if (static_cast<int>(cells.size()) <= col)
        cells.resize(col + 1);
    cells[col] = text;
    return true;
}

std::string Dialog::GetItemText(int id, int row, int col) const
{
    const Control* c = Find(id);
    if (!c || row < 0 || row >= static_cast<int>(c->cells.size()) || col < 0)
        return {};
    const auto& cells = c->cells[row];
    return col < static_cast<int>(cells.size()) ? cells[col] : std::string();
}

// The recorded cell colours go with the items; the columns stay.
bool Dialog::DeleteAllItems(int id)
{
    Control* c = Find(id);
    if (!c)
        return false;
    c->cells.clear();
    c->drawn.clear();
    return true;
}

int Dialog::GetItemCount(int id) const
{
    const Control* c = Find(id);
    return c ? static_cast<int>(c->cells.size()) : 0;
}

// Black on white until a paint records colours for the cell.
std::pair<COLORREF, COLORREF> Dialog::GetCellColors(int id, int row, int col) const
{
    const Control* c = Find(id);
    if (!c)
        return {0, RGB(255, 255, 255)};
    auto it = c->drawn.find({row, col});
    return it == c->drawn.end() ? std::pair<COLORREF, COLORREF>{0, RGB(255, 255, 255)} : it->second;
}

// Only SB_HORZ and SB_VERT, which index the two stored ranges; redraw is not used.
void Dialog::SetScrollRange(int bar, int min, int max, bool redraw)
{
    if (bar == SB_HORZ || bar == SB_VERT)
        m_ScrollRange[bar] = {min, max};
}

std::pair<int, int> Dialog::GetScrollRange(int bar) const
{
    return bar == SB_HORZ || bar == SB_VERT ? m_ScrollRange[bar] : std::pair<int, int>{0, 0};
}

// Returns 0 on a closed dialog. Setting an id again replaces its timer, and the first due time is
// one period (at least 1 ms) from the virtual now.
unsigned Dialog::SetTimer(unsigned id, unsigned ms)
{
    if (!m_bOpen)
        return 0;
    m_Timers[id] = Timer{ms, m_ullNowMs + std::max(1u, ms)};
    m_Window.SetTimer(id, ms);
    return id;
}

// True only when this dialog had the timer.
bool Dialog::KillTimer(unsigned id)
{
    m_Window.KillTimer(id);
    return m_Timers.erase(id) != 0;
}

// True when no exchange failed; each failed exchange leaves its variable unchanged.
bool Dialog::UpdateData(bool save)
{
    DataExchange dx(*this, save);
    DoDataExchange(dx);
    return !dx.Failed();
}

}  // namespace platform::ui
