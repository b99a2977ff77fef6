/*
 * Mirrors a Dialog object onto real Win32 windows, so that the dialog's own state is what the user
 * sees and works with. The constructor restyles the dialog's window as a popup or as a page inside
 * its owner. It makes the template's font, measures that font's base units and stores itself in a
 * window property, through which an owner and its pages find each other. Sync copies the dialog's
 * frame, and then each control's place, text, limit, check, rows and list view cells, to child
 * windows. It creates a window for an id the first time it sees it and keeps what it last sent in
 * a Child, so only changes reach the system. The paint, picture and custom-draw handlers read the
 * dialog's last paint. Act drives a control and sends the WM_COMMAND or WM_NOTIFY itself when the
 * control's own notification did not reach the dialog.
 */
#include "platform/ui/DrawnControls.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/runtime/Utf16.h"
#include "platform/ui/Dialog.h"

namespace platform::ui::detail {

// A control's window and what it shows now, so that Sync touches only what changed.
struct DrawnControls::Child {
    // Null when CreateWindowExW failed; SyncChild then skips this control on every sync.
    HWND hWnd = nullptr;
    ControlType type = ControlType::Static;
    std::string strText;
    bool bEnabled = true;
    bool bVisible = false;
    // The -1 corners, and the -1 and -2 of the check and selection, make the first sync move the
    // window and send its check and selection.
    RECT rc{-1, -1, -1, -1};
    int nCheck = -1;
    // -2 differs from the -1 of no selection, so a reset to it always sends the dialog's selection
    // again.
    int nCurSel = -2;
    int nLimit = -1;
    std::vector<std::string> rows;
    // Each column's header text and its width in the dialog's pixels.
    std::vector<std::pair<std::string, int>> columns;
    // Row by column, with exactly one string per column in every row.
    std::vector<std::vector<std::string>> cells;

    // IsWindow keeps a window that the system already destroyed along with its parent from being
    // destroyed twice.
    ~Child()
    {
        if (hWnd && ::IsWindow(hWnd))
            ::DestroyWindow(hWnd);
    }
};

namespace {

using platform::win::Narrow;
using platform::win::Widen;

// The window property that finds a dialog's drawn controls from its window.
constexpr wchar_t kDrawnProperty[] = L"HalvorinDrawnControls";

struct ClassAndStyle {
    const wchar_t* pszClass;
    DWORD dwStyle;
};

// Only a few bits of the dialog's style carry over: an edit's read-only, multi-line and scroll
// bits, a combo box's choice of list, and a list view's single selection. Every other bit comes
// from the type.
ClassAndStyle ClassOf(ControlType type, std::uint32_t dwStyle)
{
    switch (type) {
    case ControlType::PushButton: return {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP};
    case ControlType::DefPushButton: return {L"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP};
    // The dialog checks its buttons itself; the system's own checking would run ahead of it.
    case ControlType::RadioButton: return {L"BUTTON", BS_RADIOBUTTON};
    case ControlType::CheckBox: return {L"BUTTON", BS_CHECKBOX | WS_TABSTOP};
    case ControlType::GroupBox: return {L"BUTTON", BS_GROUPBOX};
    case ControlType::Edit: {
        // A single-line edit would drop a typed text's line ends.
        constexpr DWORD kTaken = ES_READONLY | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL | WS_HSCROLL;
        return {L"EDIT", WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP | (dwStyle & kTaken)};
    }
    case ControlType::ListBox: return {L"LISTBOX", WS_BORDER | WS_VSCROLL | LBS_NOTIFY | WS_TABSTOP};
    // The test needs all of CBS_DROPDOWNLIST's bits, so a CBS_DROPDOWN style (whose bits are a
    // part of it) or a CBS_SIMPLE style becomes CBS_DROPDOWN.
    case ControlType::ComboBox:
        return {
            L"COMBOBOX",
            static_cast<DWORD>(WS_VSCROLL | WS_TABSTOP |
                               ((dwStyle & CBS_DROPDOWNLIST) == CBS_DROPDOWNLIST ? CBS_DROPDOWNLIST : CBS_DROPDOWN))};
    case ControlType::TabControl: return {WC_TABCONTROLW, WS_CLIPSIBLINGS};
    case ControlType::ListView:
        return {WC_LISTVIEWW, WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS | (dwStyle & LVS_SINGLESEL) | WS_TABSTOP};
    // The frame is drawn here (DrawPictureFrame), with the picture the dialog paints into it.
    case ControlType::Picture: return {L"STATIC", SS_OWNERDRAW};
    // Static, like any value not listed, falls through to a left-aligned STATIC.
    case ControlType::Static: break;
    }
    return {L"STATIC", SS_LEFT};
}

// The types whose caption may need BS_MULTILINE; a group box is left out.
bool IsButton(ControlType type)
{
    return type == ControlType::PushButton || type == ControlType::DefPushButton || type == ControlType::CheckBox ||
        type == ControlType::RadioButton;
}

// The temporary wide string lives until the end of the full expression, so its pointer stays valid
// for the whole send.
void SetText(HWND hWnd, const std::string& text)
{
    ::SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Widen(text).c_str()));
}

std::string TextOf(HWND hWnd)
{
    // One extra character leaves room for the terminator GetWindowTextW writes.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(hWnd)) + 1, L'\0');
    // Cut to the count actually copied, which drops the terminator and any excess in the length
    // GetWindowTextLengthW reported.
    text.resize(static_cast<std::size_t>(::GetWindowTextW(hWnd, text.data(), static_cast<int>(text.size()))));
    return Narrow(text);
}

// The screen's device context while it is in use.
class ScreenDc {
public:
    ScreenDc() : m_hDC(::GetDC(nullptr)) { }
    ~ScreenDc() { ::ReleaseDC(nullptr, m_hDC); }
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
    HDC Get() const { return m_hDC; }

private:
    HDC m_hDC;
};

// The function-local static runs the registration once, even with several threads. It registers
// the list view and tab classes before CreateWindowExW uses WC_LISTVIEWW or WC_TABCONTROLW; a
// failure is ignored.
void InitCommonControlsOnce()
{
    static const bool s_bDone = [] {
        INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES | ICC_TAB_CLASSES | ICC_PROGRESS_CLASS};
        return ::InitCommonControlsEx(&icc) != 0;
    }();
    (void)s_bDone;
}

// The font of a template, as the system makes it for the dialog.
HFONT MakeFont(const DialogTemplate& t)
{
    const ScreenDc screen;
    // A template with no size, or a size of zero or less, gets 8 points.
    const int nPoints = t.nFontSize > 0 ? t.nFontSize : 8;
    const std::wstring face = Widen(t.strFont.empty() ? "MS Shell Dlg" : t.strFont);
    // A negative height asks for a character height, in pixels, of points times the screen's
    // pixels per inch over 72. For example, 8 points at 96 gives MulDiv(8, 96, 72) = 11 (10.67
    // rounded), so the height is -11.
    return ::CreateFontW(-::MulDiv(nPoints, ::GetDeviceCaps(screen.Get(), LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, 0, 0, 0,
                         DEFAULT_CHARSET, 0, 0, DEFAULT_QUALITY, 0, face.c_str());
}

// The system's dialog base units of a font: the average width of the alphabet and the cell height.
DrawnControls::BaseUnits BaseUnitsOf(HFONT hFont)
{
    DrawnControls::BaseUnits units;
    const ScreenDc screen;
    const HDC hDC = screen.Get();
    const HGDIOBJ hOld = ::SelectObject(hDC, hFont);
    TEXTMETRICW tm{};
    SIZE size{};
    static const wchar_t kAlphabet[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    if (::GetTextMetricsW(hDC, &tm) && ::GetTextExtentPoint32W(hDC, kAlphabet, 52, &size)) {
        // Half of the rounded width of two letters is the rounded average over the 52. For
        // example, cx 338 gives 338 / 26 = 13 and then (13 + 1) / 2 = 7, which is 6.5 rounded up.
        units.x = (size.cx / 26 + 1) / 2;
        units.y = tm.tmHeight;
    }
    ::SelectObject(hDC, hOld);
    return units;
}

}  // namespace

// Null for a null handle, and for a window with no drawn controls, such as an owner that is not
// drawn.
DrawnControls* DrawnControls::Of(HWND hDialog)
{
    return hDialog ? static_cast<DrawnControls*>(::GetPropW(hDialog, kDrawnProperty)) : nullptr;
}

// The order counts. The font and its units come first, because HoldPage and the base fields need
// them. The styles must be set before SWP_FRAMECHANGED, which makes the system apply them. The
// property is set last, so a page's Of finds an owner only if that owner was built earlier.
DrawnControls::DrawnControls(HWND hDialog, Dialog& dialog) : m_hDialog(hDialog), m_Dialog(dialog)
{
    InitCommonControlsOnce();
    const DialogTemplate& t = dialog.Template();
    m_Font.reset(MakeFont(t));
    m_hFont = m_Font.get();
    const BaseUnits units = BaseUnitsOf(m_hFont);
    m_nBaseX = units.x;
    m_nBaseY = units.y;
    const Dialog* pOwner = dialog.GetOwnerDialog();
    // A page is a dialog whose parent is its owner dialog's window and whose template does not
    // make it visible on creation.
    m_bPage = pOwner && dialog.Parent() == pOwner->GetSafeHwnd() && !t.bVisibleOnCreate;
    const LONG_PTR style = m_bPage ? WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN
                                   : WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | DS_MODALFRAME;
    ::SetWindowLongPtrW(hDialog, GWL_STYLE, style);
    ::SetWindowLongPtrW(hDialog, GWL_EXSTYLE,
                        m_bPage ? WS_EX_CONTROLPARENT : WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT);
    if (m_bPage) {
        m_hOwner = dialog.Parent();
        ::SetParent(hDialog, m_hOwner);
        // The owner places its page in its own client pixels, which it scales with its own units.
        const std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter> ownerFont(MakeFont(pOwner->Template()));
        m_OwnerUnits = BaseUnitsOf(ownerFont.get());
        // An owner that is not drawn cannot grow, so only m_OwnerUnits places the page then.
        if (DrawnControls* pDrawnOwner = Of(m_hOwner))
            pDrawnOwner->HoldPage(units);
    }
    ::SetPropW(hDialog, kDrawnProperty, this);
    ::SetWindowPos(hDialog, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOACTIVATE);
}

// The property goes first, so Of no longer finds this object while its children are destroyed.
DrawnControls::~DrawnControls()
{
    ::RemovePropW(m_hDialog, kDrawnProperty);
    // The controls go before the font they were given.
    m_Children.clear();
}

// A page takes a drawn owner's present units, which HoldPage may have raised, and otherwise the
// owner's template units measured at construction.
DrawnControls::BaseUnits DrawnControls::FrameUnits() const
{
    if (!m_bPage)
        return BaseUnits{m_nBaseX, m_nBaseY};
    const DrawnControls* pOwner = Of(m_hOwner);
    return pOwner ? BaseUnits{pOwner->m_nBaseX, pOwner->m_nBaseY} : m_OwnerUnits;
}

// Units only grow, one axis at a time. For example, an owner at 6 by 13 given a page at 7 by 15
// becomes 7 by 15, and one at 7 by 15 given 5 by 16 becomes 7 by 16. Clearing the columns makes
// the next sync rebuild them with widths scaled by the new m_nBaseX.
void DrawnControls::HoldPage(const BaseUnits& units)
{
    if (units.x <= m_nBaseX && units.y <= m_nBaseY)
        return;
    m_nBaseX = std::max(m_nBaseX, units.x);
    m_nBaseY = std::max(m_nBaseY, units.y);
    // The frame (FrameUnits) and every control are placed again at the next sync.
    for (auto& [id, c] : m_Children) {
        c->rc = RECT{-1, -1, -1, -1};
        c->columns.clear();
        c->cells.clear();
    }
}

RECT DrawnControls::Scale(const RECT& rc) const { return ScaleWith(rc, BaseUnits{m_nBaseX, m_nBaseY}); }

SIZE DrawnControls::MeasureText(const std::string& text) const
{
    const ScreenDc screen;
    const HDC hDC = screen.Get();
    const HGDIOBJ hOld = ::SelectObject(hDC, m_hFont);
    const std::wstring wide = Widen(text);
    SIZE size{};
    ::GetTextExtentPoint32W(hDC, wide.c_str(), static_cast<int>(wide.size()), &size);
    ::SelectObject(hDC, hOld);
    // The max guards against division by zero if a font reported zero units.
    const int baseX = std::max(m_nBaseX, 1);
    const int baseY = std::max(m_nBaseY, 1);
    // Adding base minus one before dividing rounds up. For example, a product of 100 over a base
    // of 7 gives (100 + 6) / 7 = 15, not 14.
    return SIZE{(size.cx * kDialogBaseUnitX + baseX - 1) / baseX, (size.cy * kDialogBaseUnitY + baseY - 1) / baseY};
}

// The rectangle is moved to the origin before scaling, so only its size is scaled.
// AdjustWindowRectEx then adds the caption and borders of the window's present styles.
SIZE DrawnControls::FrameSize(const RECT& rc) const
{
    const RECT scaled = Scale(RECT{0, 0, rc.right - rc.left, rc.bottom - rc.top});
    RECT frame{0, 0, scaled.right, scaled.bottom};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(m_hDialog, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongPtrW(m_hDialog, GWL_EXSTYLE)));
    return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

RECT DrawnControls::ScaleWith(const RECT& rc, const BaseUnits& units)
{
    return RECT{::MulDiv(rc.left, units.x, kDialogBaseUnitX), ::MulDiv(rc.top, units.y, kDialogBaseUnitY),
                ::MulDiv(rc.right, units.x, kDialogBaseUnitX), ::MulDiv(rc.bottom, units.y, kDialogBaseUnitY)};
}

bool DrawnControls::Owns(HWND hControl) const
{
    for (const auto& [id, c] : m_Children)
        if (c->hWnd == hControl)
            return true;
    return false;
}

// IsSyncing is true only while this runs, so code that checks it can tell notifications caused by
// these sends from a user's own acts. The frame goes first, so the controls are placed inside a
// window of the right size.
void DrawnControls::Sync()
{
    m_bSyncing = true;
    SyncFrame();
    for (int id : m_Dialog.ControlIds())
        SyncChild(id);
    m_bSyncing = false;
}

void DrawnControls::SyncFrame()
{
    const RECT window = m_Dialog.GetWindowRect();
    // A page's place is counted from its owner's client origin. For example, with the owner's
    // client area at screen (100, 50) and the page at (110, 60), the frame starts at (10, 10).
    const RECT origin = m_bPage ? m_Dialog.GetOwnerDialog()->ClientToScreen(RECT{0, 0, 0, 0}) : RECT{};
    const RECT frame{window.left - origin.left, window.top - origin.top, window.right - origin.left,
                     window.bottom - origin.top};
    const BaseUnits units = FrameUnits();
    // The window is placed again when its rectangle changes or when the units to scale it with
    // change, as after HoldPage.
    if (frame.left != m_rcFrame.left || frame.top != m_rcFrame.top || frame.right != m_rcFrame.right ||
        frame.bottom != m_rcFrame.bottom || units.x != m_PlacedUnits.x || units.y != m_PlacedUnits.y) {
        m_rcFrame = frame;
        m_PlacedUnits = units;
        PlaceFrame();
    }
    const bool bVisible = m_Dialog.IsWindowVisible();
    if (bVisible != (::IsWindowVisible(m_hDialog) != 0))
        ::ShowWindow(m_hDialog, bVisible ? (m_bPage ? SW_SHOWNA : SW_SHOW) : SW_HIDE);
    const bool bTopmost = (::GetWindowLongPtrW(m_hDialog, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    // Only a window of its own has a z-order among top-level windows; a page keeps HWND_TOP among
    // its siblings.
    if (!m_bPage && m_Dialog.IsTopmost() != bTopmost)
        ::SetWindowPos(m_hDialog, m_Dialog.IsTopmost() ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void DrawnControls::PlaceFrame()
{
    // The scaled rectangle is used whole only for a page. A window of its own takes just the
    // scaled size from it.
    const RECT rc = ScaleWith(m_rcFrame, m_PlacedUnits);
    if (m_bPage) {
        ::SetWindowPos(m_hDialog, HWND_TOP, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, SWP_NOACTIVATE);
        return;
    }
    // A dialog of its own keeps its place on the screen; its client area takes the scaled size.
    RECT frame{0, 0, rc.right - rc.left, rc.bottom - rc.top};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(m_hDialog, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongPtrW(m_hDialog, GWL_EXSTYLE)));
    ::SetWindowPos(m_hDialog, nullptr, m_rcFrame.left, m_rcFrame.top, frame.right - frame.left,
                   frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// A window is created the first time an id is seen and given the dialog's font once. Then, in
// order, come the place, text, limit, check, rows, list view, enabled state and visibility.
// Showing comes last, so a control appears with its content already set.
void DrawnControls::SyncChild(int id)
{
    auto& slot = m_Children[id];
    if (!slot) {
        slot = std::make_unique<Child>();
        slot->type = m_Dialog.GetControlType(id);
        const ClassAndStyle cs = ClassOf(slot->type, m_Dialog.GetStyle(id));
        slot->hWnd = ::CreateWindowExW(slot->type == ControlType::Edit ? WS_EX_CLIENTEDGE : 0, cs.pszClass, L"",
                                       WS_CHILD | cs.dwStyle, 0, 0, 0, 0, m_hDialog,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
        ::SendMessageW(slot->hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_hFont), FALSE);
        slot->strText = "\x01";  // never a real text: the first sync sets it
    }
    Child& c = *slot;
    if (!c.hWnd)
        return;
    const RECT rc = Scale(m_Dialog.GetItemRect(id));
    if (rc.left != c.rc.left || rc.top != c.rc.top || rc.right != c.rc.right || rc.bottom != c.rc.bottom) {
        c.rc = rc;
        // A combo box's window holds its drop-down list too.
        const int extra = c.type == ControlType::ComboBox ? 120 : 0;
        ::MoveWindow(c.hWnd, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top + extra, TRUE);
    }
    // Tab controls, list boxes and list views show rows rather than a text. A combo box with a
    // selection shows its selected row, which CB_SETCURSEL has already put in its edit.
    if (c.type != ControlType::TabControl && c.type != ControlType::ListView && c.type != ControlType::ListBox &&
        !(c.type == ControlType::ComboBox && m_Dialog.GetCurSel(id) >= 0)) {
        const std::string text = m_Dialog.GetDlgItemText(id);
        if (text != c.strText) {
            c.strText = text;
            if (IsButton(c.type)) {
                // A button shows a caption's line breaks only with the multi-line style.
                const LONG_PTR style = ::GetWindowLongPtrW(c.hWnd, GWL_STYLE);
                // The style is changed only when the presence of a line break changes it, so an
                // unchanged style is not written again.
                const LONG_PTR multiLine = text.find('\n') != std::string::npos ? BS_MULTILINE : 0;
                if ((style & BS_MULTILINE) != multiLine)
                    ::SetWindowLongPtrW(c.hWnd, GWL_STYLE, (style & ~static_cast<LONG_PTR>(BS_MULTILINE)) | multiLine);
            }
            SetText(c.hWnd, text);
        }
    }
    // The user cannot type past what the dialog keeps.
    if (c.type == ControlType::Edit || c.type == ControlType::ComboBox) {
        const int limit = m_Dialog.GetLimitText(id);
        if (limit != c.nLimit) {
            c.nLimit = limit;
            ::SendMessageW(c.hWnd, c.type == ControlType::Edit ? EM_LIMITTEXT : CB_LIMITTEXT,
                           static_cast<WPARAM>(limit), 0);
        }
    }
    if (c.type == ControlType::CheckBox || c.type == ControlType::RadioButton) {
        const int check = m_Dialog.IsDlgButtonChecked(id);
        if (check != c.nCheck) {
            c.nCheck = check;
            ::SendMessageW(c.hWnd, BM_SETCHECK, static_cast<WPARAM>(check), 0);
        }
    }
    SyncRows(id, c);
    SyncListView(id, c);
    const bool bEnabled = m_Dialog.IsWindowEnabled(id);
    if (bEnabled != c.bEnabled) {
        c.bEnabled = bEnabled;
        ::EnableWindow(c.hWnd, bEnabled);
    }
    const bool bVisible = m_Dialog.IsWindowVisible(id);
    if (bVisible != c.bVisible) {
        c.bVisible = bVisible;
        ::ShowWindow(c.hWnd, bVisible ? SW_SHOWNA : SW_HIDE);
    }
}

// Every row is read and compared on each sync. On any change, all rows are cleared and added
// again, and the cached selection is reset, because the reset drops the window's selection.
void DrawnControls::SyncRows(int id, Child& c)
{
    if (c.type != ControlType::ComboBox && c.type != ControlType::ListBox && c.type != ControlType::TabControl)
        return;
    // A negative count is taken as no rows.
    std::vector<std::string> rows(static_cast<std::size_t>(std::max(0, m_Dialog.GetCount(id))));
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = m_Dialog.GetLBText(id, static_cast<int>(i));
    if (rows != c.rows) {
        c.rows = rows;
        c.nCurSel = -2;
        const bool bTab = c.type == ControlType::TabControl;
        const bool bCombo = c.type == ControlType::ComboBox;
        ::SendMessageW(c.hWnd, bTab ? TCM_DELETEALLITEMS : bCombo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            std::wstring text = Widen(rows[i]);
            if (bTab) {
                TCITEMW item{};
                item.mask = TCIF_TEXT;
                item.pszText = text.data();
                ::SendMessageW(c.hWnd, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
            } else
                ::SendMessageW(c.hWnd, bCombo ? CB_ADDSTRING : LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        }
    }
    const int sel = m_Dialog.GetCurSel(id);
    if (sel != c.nCurSel) {
        c.nCurSel = sel;
        const UINT msg = c.type == ControlType::TabControl ? TCM_SETCURSEL
            : c.type == ControlType::ComboBox              ? CB_SETCURSEL
                                                           : LB_SETCURSEL;
        ::SendMessageW(c.hWnd, msg, static_cast<WPARAM>(sel), 0);
        // CB_SETCURSEL replaces the combo box's edit text. Marking the text unknown makes the next
        // sync send the dialog's text again when there is no selection.
        if (c.type == ControlType::ComboBox)
            c.strText = "\x01";
    }
}

// The columns and cells are read in full on every sync. A change of columns deletes all rows and
// columns and rebuilds them, and a change in any cell refills every row. The extended style is
// sent every time.
void DrawnControls::SyncListView(int id, Child& c)
{
    if (c.type != ControlType::ListView)
        return;
    std::vector<std::pair<std::string, int>> columns;
    for (int col = 0; col < m_Dialog.GetColumnCount(id); ++col)
        columns.emplace_back(m_Dialog.GetColumnText(id, col), m_Dialog.GetColumnWidth(id, col));
    std::vector<std::vector<std::string>> cells(static_cast<std::size_t>(std::max(0, m_Dialog.GetItemCount(id))));
    for (std::size_t row = 0; row < cells.size(); ++row)
        for (std::size_t col = 0; col < columns.size(); ++col)
            cells[row].push_back(m_Dialog.GetItemText(id, static_cast<int>(row), static_cast<int>(col)));
    ::SendMessageW(c.hWnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, m_Dialog.GetExtendedStyle(id));
    if (columns != c.columns) {
        c.columns = columns;
        c.cells.clear();
        ::SendMessageW(c.hWnd, LVM_DELETEALLITEMS, 0, 0);
        // Deleting column 0 fails once no column is left, which ends the loop.
        while (::SendMessageW(c.hWnd, LVM_DELETECOLUMN, 0, 0))
            ;
        for (std::size_t col = 0; col < columns.size(); ++col) {
            std::wstring text = Widen(columns[col].first);
            LVCOLUMNW column{};
            column.mask = LVCF_TEXT | LVCF_WIDTH;
            column.pszText = text.data();
            // The width is scaled by the font's horizontal units, as the controls' places are. For
            // example, with m_nBaseX twice kDialogBaseUnitX, a width of 50 becomes 100.
            column.cx = ::MulDiv(columns[col].second, m_nBaseX, kDialogBaseUnitX);
            ::SendMessageW(c.hWnd, LVM_INSERTCOLUMNW, col, reinterpret_cast<LPARAM>(&column));
        }
    }
    if (cells == c.cells)
        return;
    c.cells = cells;
    ::SendMessageW(c.hWnd, LVM_DELETEALLITEMS, 0, 0);
    for (std::size_t row = 0; row < cells.size(); ++row)
        for (std::size_t col = 0; col < cells[row].size(); ++col) {
            std::wstring text = Widen(cells[row][col]);
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = static_cast<int>(row);
            item.iSubItem = static_cast<int>(col);
            item.pszText = text.data();
            ::SendMessageW(c.hWnd, col == 0 ? LVM_INSERTITEMW : LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
        }
}

void DrawnControls::PaintTexts(HDC hDC) const
{
    const HGDIOBJ hOld = ::SelectObject(hDC, m_hFont);
    for (const PaintContext::TextOp& op : m_Dialog.LastPaint().Texts()) {
        // Scaling an empty rectangle converts one point. Its left and top are the scaled x and y.
        const RECT at = Scale(RECT{op.x, op.y, op.x, op.y});
        const std::wstring text = Widen(op.text);
        ::SetBkMode(hDC, op.bTransparent ? TRANSPARENT : OPAQUE);
        ::SetBkColor(hDC, ::GetSysColor(COLOR_BTNFACE));
        ::SetTextColor(hDC, op.color);
        ::TextOutW(hDC, at.left, at.top, text.c_str(), static_cast<int>(text.size()));
    }
    ::SelectObject(hDC, hOld);
}

// The frame is filled with the button face colour, each picture the last paint gave this id is
// drawn at its scaled rectangle, and the etched edge is drawn over them.
void DrawnControls::DrawPictureFrame(int id, const DRAWITEMSTRUCT& item) const
{
    RECT rc = item.rcItem;
    ::FillRect(item.hDC, &rc, ::GetSysColorBrush(COLOR_BTNFACE));
    for (const PaintContext::PictureOp& op : m_Dialog.LastPaint().Pictures())
        if (op.nId == id && op.pPicture)
            op.pPicture->Render(item.hDC, Scale(op.rc));
    ::DrawEdge(item.hDC, &rc, EDGE_ETCHED, BF_RECT);
}

void DrawnControls::RedrawPictures() const
{
    for (const auto& [id, c] : m_Children)
        if (c->type == ControlType::Picture && c->hWnd)
            ::InvalidateRect(c->hWnd, nullptr, FALSE);
}

LRESULT DrawnControls::CustomDraw(int id, NMLVCUSTOMDRAW& draw) const
{
    // The list view is asked for a notification per row and then per cell, so each cell can take
    // its own colours.
    switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_SUBITEM | CDDS_ITEMPREPAINT: {
        const auto [text, back] = m_Dialog.GetCellColors(id, static_cast<int>(draw.nmcd.dwItemSpec), draw.iSubItem);
        draw.clrText = text;
        draw.clrTextBk = back;
        // CDRF_NEWFONT makes the list view use the colours just set.
        return CDRF_NEWFONT;
    }
    default: return CDRF_DODEFAULT;
    }
}

// Reads the selection from the window, that is the user's choice, not from the dialog; an unknown
// id gives -1.
int DrawnControls::CurrentRow(int id) const
{
    const auto it = m_Children.find(id);
    if (it == m_Children.end())
        return -1;
    const Child& c = *it->second;
    const UINT msg = c.type == ControlType::TabControl ? TCM_GETCURSEL
        : c.type == ControlType::ComboBox              ? CB_GETCURSEL
                                                       : LB_GETCURSEL;
    return static_cast<int>(::SendMessageW(c.hWnd, msg, 0, 0));
}

// A check or selection the user changed no longer matches the cache, so both caches are reset and
// the dialog's values are sent again. The cached text becomes what the window shows. For example,
// if the user typed "abc" and the dialog holds "abc", nothing is sent; if the dialog holds "ab",
// it is.
void DrawnControls::Forget(int id)
{
    const auto it = m_Children.find(id);
    if (it == m_Children.end())
        return;
    Child& c = *it->second;
    c.nCheck = -1;
    c.nCurSel = -2;
    if (c.type == ControlType::Edit || c.type == ControlType::ComboBox)
        c.strText = TextOf(c.hWnd);
}

std::string DrawnControls::CurrentText(int id) const
{
    const auto it = m_Children.find(id);
    return it == m_Children.end() ? std::string() : TextOf(it->second->hWnd);
}

// Builds the message a control's own notification would send: the id in the low word, the code in
// the high word, and the control's window.
void DrawnControls::Notify(int id, HWND hControl, UINT code)
{
    ::SendMessageW(m_hDialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(hControl));
}

// bDelivered is read after the send, so it shows whether the dialog window's procedure took the
// control's own notification during that send. Selections and double clicks are always notified
// here. An unknown id makes at() throw std::out_of_range.
void DrawnControls::Act(UserAct act, int id, int row, int subItem, const std::string& text, const bool& bDelivered)
{
    Child& c = *m_Children.at(id);
    switch (act) {
    case UserAct::Click:
        ::SendMessageW(c.hWnd, BM_CLICK, 0, 0);
        // The system may refuse the click to a window that is not active; its notification is what counts.
        if (!bDelivered)
            Notify(id, c.hWnd, BN_CLICKED);
        break;
    case UserAct::Type:
        SetText(c.hWnd, text);
        if (!bDelivered)
            Notify(id, c.hWnd, c.type == ControlType::Edit ? EN_CHANGE : CBN_EDITCHANGE);
        break;
    case UserAct::Select:
        if (c.type == ControlType::TabControl) {
            ::SendMessageW(c.hWnd, TCM_SETCURSEL, static_cast<WPARAM>(row), 0);
            NMHDR header{c.hWnd, static_cast<UINT_PTR>(id), TCN_SELCHANGE};
            ::SendMessageW(m_hDialog, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&header));
        } else {
            const bool bCombo = c.type == ControlType::ComboBox;
            ::SendMessageW(c.hWnd, bCombo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(row), 0);
            Notify(id, c.hWnd, bCombo ? CBN_SELCHANGE : LBN_SELCHANGE);
        }
        break;
    case UserAct::DoubleClick: {
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        // Setting the state equal to its mask turns on both selection and focus.
        state.state = state.stateMask;
        ::SendMessageW(c.hWnd, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
        NMITEMACTIVATE item{};
        item.hdr = NMHDR{c.hWnd, static_cast<UINT_PTR>(id), NM_DBLCLK};
        item.iItem = row;
        item.iSubItem = subItem;
        ::SendMessageW(m_hDialog, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&item));
        break;
    }
    }
}

}  // namespace platform::ui::detail
