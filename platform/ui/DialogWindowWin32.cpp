#include "platform/ui/DialogWindow.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include "platform/runtime/Utf16.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DrawnControls.h"
#include "platform/window/OwnWindows.h"
#include "platform/window/Window.h"

namespace platform::ui::detail {

struct DialogWindow::State {
    Dialog* pDialog = nullptr;
    std::unique_ptr<platform::win::Window> window;
    std::unique_ptr<DrawnControls> drawn;
    WNDPROC pfnOldProc = nullptr;
    // Set while a control's notification is being handed to the dialog: the dialog's act then runs
    // on its model instead of driving the control again.
    bool bInNotification = false;
    bool bDelivered = false;
};

namespace {

constexpr wchar_t kStateProperty[] = L"HalvorinDrawnDialog";

// The open dialogs by the system's handles of their windows.
struct DialogTable {
    std::mutex mutex;
    std::map<HWND, Dialog*> dialogs;
};

DialogTable& TheDialogTable()
{
    static DialogTable table;
    return table;
}

std::atomic<std::size_t> g_nDrawnNotifications{0};

// A window the system shows (not a message-only one, as it is without a display).
bool CanDraw(HWND hWnd) { return ::GetAncestor(hWnd, GA_PARENT) == ::GetDesktopWindow(); }

// The user's act that a control's notification stands for, played on the dialog's model.
bool TakeNotification(DialogWindow::State& s, int id, UINT code, HWND hControl, const NMHDR* pHeader)
{
    Dialog& d = *s.pDialog;
    DrawnControls& drawn = *s.drawn;
    if (drawn.IsSyncing() || !drawn.Owns(hControl))
        return false;
    const ControlType type = d.GetControlType(id);
    // The control shows the user's act already; the next sync sets it again only where the dialog
    // answered otherwise (a refused tab, a text cut to its limit).
    drawn.Forget(id);
    bool bTaken = false;
    s.bInNotification = true;
    if (!pHeader && code == BN_CLICKED && type != ControlType::Edit && type != ControlType::ComboBox &&
        type != ControlType::ListBox)
        bTaken = d.Click(id);
    else if (!pHeader && (code == CBN_SELCHANGE || code == LBN_SELCHANGE) &&
             (type == ControlType::ComboBox || type == ControlType::ListBox))
        bTaken = d.Select(id, drawn.CurrentRow(id));
    else if (!pHeader && (code == EN_CHANGE || code == CBN_EDITCHANGE)) {
        const std::string text = drawn.CurrentText(id);
        bTaken = text != d.GetDlgItemText(id) ? d.Type(id, text) : true;
    } else if (pHeader && code == TCN_SELCHANGE)
        bTaken = d.Select(id, drawn.CurrentRow(id));
    else if (pHeader && code == NM_DBLCLK) {
        const auto* pItem = reinterpret_cast<const NMITEMACTIVATE*>(pHeader);
        bTaken = d.DoubleClick(id, pItem->iItem, pItem->iSubItem);
    }
    s.bInNotification = false;
    if (bTaken) {
        s.bDelivered = true;
        ++g_nDrawnNotifications;
        d.SyncWindow();
    }
    return bTaken;
}

LRESULT CALLBACK DrawnDialogProcedure(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    auto* s = static_cast<DialogWindow::State*>(::GetPropW(hWnd, kStateProperty));
    if (!s)
        return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
    switch (uMsg) {
    case WM_COMMAND:
        if (lParam && s->drawn->Owns(reinterpret_cast<HWND>(lParam))) {
            TakeNotification(*s, LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam), nullptr);
            return 0;
        }
        break;
    case WM_NOTIFY: {
        auto* pHeader = reinterpret_cast<NMHDR*>(lParam);
        if (pHeader && pHeader->code == NM_CUSTOMDRAW && s->drawn->Owns(pHeader->hwndFrom) &&
            s->pDialog->GetControlType(static_cast<int>(pHeader->idFrom)) == ControlType::ListView)
            return s->drawn->CustomDraw(static_cast<int>(pHeader->idFrom), *reinterpret_cast<NMLVCUSTOMDRAW*>(pHeader));
        if (pHeader &&
            TakeNotification(*s, static_cast<int>(pHeader->idFrom), pHeader->code, pHeader->hwndFrom, pHeader))
            return 0;
        return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
    }
    case WM_PAINT: {
        // The dialog paints as the system asks it to; what it drew goes onto the window.
        PAINTSTRUCT ps;
        const HDC hDC = ::BeginPaint(hWnd, &ps);
        s->pDialog->Paint();
        if (s->drawn) {
            s->drawn->PaintTexts(hDC);
            s->drawn->RedrawPictures();
        }
        ::EndPaint(hWnd, &ps);
        s->pDialog->SyncWindow();
        return 0;
    }
    case WM_DRAWITEM: {
        const auto* pItem = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (pItem && s->drawn->Owns(pItem->hwndItem) &&
            s->pDialog->GetControlType(static_cast<int>(pItem->CtlID)) == ControlType::Picture) {
            s->drawn->DrawPictureFrame(static_cast<int>(pItem->CtlID), *pItem);
            return TRUE;
        }
        break;
    }
    case WM_ERASEBKGND: {
        RECT rc;
        ::GetClientRect(hWnd, &rc);
        ::FillRect(reinterpret_cast<HDC>(wParam), &rc, ::GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        ::SetBkColor(reinterpret_cast<HDC>(wParam), ::GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    case WM_TIMER:
        // The system's timer of the dialog's SetTimer.
        s->pDialog->WindowProc(uMsg, wParam, lParam);
        return 0;
    case WM_WINDOWPOSCHANGED: {
        // A dialog of its own moved by the user (not placed by the dialog's sync) is where it shows.
        const auto* pPos = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (!s->drawn->IsPage() && !s->drawn->IsSyncing() && !(pPos->flags & SWP_NOMOVE))
            s->pDialog->MoveTo(pPos->x, pPos->y);
        break;
    }
    case WM_CLOSE:
        // The close box: the dialog decides, as WM_CLOSE sent by a program does.
        break;
    default: break;
    }
    return ::CallWindowProcW(s->pfnOldProc, hWnd, uMsg, wParam, lParam);
}

void DrawWindow(DialogWindow::State& s)
{
    const HWND hWnd = s.window->Handle();
    if (!CanDraw(hWnd))
        return;
    s.drawn = std::make_unique<DrawnControls>(hWnd, *s.pDialog);
    ::SetPropW(hWnd, kStateProperty, &s);
    s.pfnOldProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DrawnDialogProcedure)));
}

void UndrawWindow(DialogWindow::State& s)
{
    if (!s.drawn)
        return;
    const HWND hWnd = s.window->Handle();
    ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s.pfnOldProc));
    ::RemovePropW(hWnd, kStateProperty);
    s.drawn.reset();
}

}  // namespace

DialogWindow::DialogWindow() : m_pState(std::make_unique<State>()) { }

DialogWindow::~DialogWindow() { Close(); }

bool DialogWindow::Open(Dialog* pDialog, const std::string& title, DialogProcedure procedure)
{
    Close();
    State& s = *m_pState;
    s.pDialog = pDialog;
    s.window = std::make_unique<platform::win::Window>(
        title, [procedure = std::move(procedure)](HWND, std::uint32_t msg, WPARAM wParam, LPARAM lParam) {
            return procedure ? procedure(msg, wParam, lParam) : 0;
        });
    const HWND hWnd = s.window->Handle();
    if (!hWnd) {
        s.window.reset();
        return false;
    }
    DrawWindow(s);
    DialogTable& t = TheDialogTable();
    std::lock_guard lock(t.mutex);
    t.dialogs[hWnd] = pDialog;
    return true;
}

void DialogWindow::Close()
{
    State& s = *m_pState;
    if (!s.window)
        return;
    {
        DialogTable& t = TheDialogTable();
        std::lock_guard lock(t.mutex);
        t.dialogs.erase(s.window->Handle());
    }
    UndrawWindow(s);
    s.window.reset();
}

HWND DialogWindow::Handle() const { return m_pState->window ? m_pState->window->Handle() : nullptr; }

void DialogWindow::SetTitle(const std::string& title)
{
    if (const HWND hWnd = Handle())
        platform::win::detail::SetOwnWindowTitle(hWnd, title);
}

void DialogWindow::Sync()
{
    if (m_pState->drawn)
        m_pState->drawn->Sync();
}

bool DialogWindow::Drive(UserAct act, int id, int row, int subItem, const std::string& text)
{
    State& s = *m_pState;
    if (!s.drawn || s.bInNotification || !s.drawn->Has(id))
        return false;
    s.bDelivered = false;
    s.drawn->Act(act, id, row, subItem, text, s.bDelivered);
    return s.bDelivered;
}

bool DialogWindow::RunUserLoop(HWND hOwner, const std::function<bool()>& isOpen)
{
    if (!m_pState->drawn)
        return false;
    const bool bDisabled = hOwner && ::IsWindow(hOwner) && ::EnableWindow(hOwner, FALSE) == 0;
    ::SetForegroundWindow(Handle());
    while (isOpen()) {
        MSG msg;
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            // WM_QUIT belongs to the program's own loop, after this dialog.
            if (got == 0)
                ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // Tab, Enter and Esc as in any dialog; the dialog's window may be gone by now.
        const HWND hWnd = Handle();
        if (!hWnd || !::IsDialogMessageW(hWnd, &msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    if (bDisabled) {
        ::EnableWindow(hOwner, TRUE);
        ::SetForegroundWindow(hOwner);
    }
    return true;
}

void DialogWindow::SetTimer(unsigned id, unsigned ms)
{
    if (m_pState->drawn)
        ::SetTimer(Handle(), id, ms, nullptr);
}

void DialogWindow::KillTimer(unsigned id)
{
    if (m_pState->drawn)
        ::KillTimer(Handle(), id);
}

bool DialogWindow::MeasureText(const std::string& text, int& cx, int& cy) const
{
    if (!m_pState->drawn)
        return false;
    const SIZE size = m_pState->drawn->MeasureText(text);
    cx = size.cx;
    cy = size.cy;
    return true;
}

RECT DialogWindow::CentredRect(const RECT& rc, HWND hOwner) const
{
    const State& s = *m_pState;
    if (!s.drawn)
        return StandInCentredRect(rc);
    // A drawn dialog's place is the screen's own; its size is the drawn one.
    const SIZE frame = s.drawn->FrameSize(rc);
    const HMONITOR hMonitor =
        ::MonitorFromWindow(hOwner && ::IsWindow(hOwner) ? hOwner : Handle(), MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!::GetMonitorInfoW(hMonitor, &info))
        return StandInCentredRect(rc);
    const RECT& work = info.rcWork;
    // A dialog larger than the work area keeps its caption on it.
    const int left = std::max(work.left, work.left + (work.right - work.left - frame.cx) / 2);
    const int top = std::max(work.top, work.top + (work.bottom - work.top - frame.cy) / 2);
    return RECT{left, top, left + (rc.right - rc.left), top + (rc.bottom - rc.top)};
}

Dialog* DialogOf(HWND hWnd)
{
    DialogTable& t = TheDialogTable();
    std::lock_guard lock(t.mutex);
    const auto it = t.dialogs.find(hWnd);
    return it == t.dialogs.end() ? nullptr : it->second;
}

std::size_t DispatchSystemMessages() { return platform::win::DispatchPostedMessages(); }

std::size_t DrawnNotificationCount() { return g_nDrawnNotifications; }

}  // namespace platform::ui::detail
