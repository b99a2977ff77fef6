/*
 * Wraps Win32 windows. A Window makes a real system window of one shared class, and that class's
 * procedure looks the HWND up in OwnTable to hand selected messages to the OwnWindow object.
 * SendMessage and SendMessageTimeout first try SendToOwnWindow, so a ProcedureWindow answers on
 * the calling thread without a system send; any other handle goes through the Win32 calls. The
 * table records which thread made each window, so code that touches the system window directly can
 * tell whether it runs on that thread. DispatchPostedMessages pumps only the calling thread's
 * windows.
 */
#include "platform/window/Window.h"

#include <map>
#include <mutex>
#include <vector>

#include "platform/runtime/Utf16.h"
#include "platform/window/OwnWindows.h"
#include "platform/window/WindowClass.h"

namespace platform::win {

namespace detail {
namespace {

// The shared_ptr keeps the object alive through a delivery even when DestroyOwnWindow erases the
// entry meanwhile, because FindOwnWindow hands out a copy.
struct Entry {
    std::shared_ptr<OwnWindow> window;
    // The thread that called MakeOwnWindow. The system delivers this window's queued messages on
    // that thread.
    DWORD dwThread = 0;
};

struct OwnTable {
    std::mutex mutex;
    std::map<HWND, Entry> windows;
};

OwnTable& TheOwnTable()
{
    static OwnTable table;
    return table;
}

// The system sends WM_COMMAND for menus and controls, which these windows have none of: one that
// comes is a program's.
bool ReachesObject(UINT uMsg)
{
    // WM_USER and above include the numbers RegisterWindowMessageW hands out. All other system
    // messages go straight to DefWindowProcW.
    return uMsg == WM_CLOSE || uMsg == WM_COMMAND || uMsg >= WM_USER || IsNotification(uMsg);
}

LRESULT CALLBACK OwnWindowProcedure(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (ReachesObject(uMsg))
        if (const std::shared_ptr<OwnWindow> window = FindOwnWindow(hWnd)) {
            // A notification is seen by the object and then also gets default handling. For any
            // other message, the object's answer is final.
            const LRESULT r = window->Deliver(hWnd, uMsg, wParam, lParam);
            if (!IsNotification(uMsg))
                return r;
        }
    // Also reached when the table has no entry, as happens during creation before MakeOwnWindow
    // records the window.
    return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

const WindowClass& OwnWindowClass()
{
    // Registered once, on first use.
    static const WindowClass s_Class(L"HalvorinWindow", &OwnWindowProcedure);
    return s_Class;
}

// The windows of the calling thread, as they are now.
std::vector<HWND> WindowsOfThisThread()
{
    // Returns a copy, so the lock is not held while messages are dispatched. Windows made during
    // dispatch show up in the next pass.
    OwnTable& t = TheOwnTable();
    std::lock_guard lock(t.mutex);
    std::vector<HWND> out;
    for (const auto& [hWnd, entry] : t.windows)
        if (entry.dwThread == ::GetCurrentThreadId())
            out.push_back(hWnd);
    return out;
}

}  // namespace

// These five messages are delivered to the object and also passed to DefWindowProcW.
bool IsNotification(UINT uMsg)
{
    switch (uMsg) {
    case WM_ACTIVATE:
    case WM_ENABLE:
    case WM_SHOWWINDOW:
    case WM_ACTIVATEAPP:
    case WM_WINDOWPOSCHANGED: return true;
    default: return false;
    }
}

HWND MakeOwnWindow(const std::shared_ptr<OwnWindow>& window)
{
    // Without a display (Wine with no X server) the system makes no top-level window; a message-only
    // one still carries every message and FindWindow still finds it by title.
    HWND hWnd = OwnWindowClass().Make(window->Title(), false);
    if (!hWnd)
        hWnd = OwnWindowClass().Make(window->Title(), true);
    if (hWnd) {
        OwnTable& t = TheOwnTable();
        std::lock_guard lock(t.mutex);
        // Recorded only after creation returns, so messages sent during creation get only default
        // handling.
        t.windows[hWnd] = Entry{window, ::GetCurrentThreadId()};
    }
    return hWnd;
}

void DestroyOwnWindow(HWND hWnd)
{
    {
        OwnTable& t = TheOwnTable();
        std::lock_guard lock(t.mutex);
        // Erased first, so that OwnWindowProcedure stops handing messages to the object before the
        // window goes away.
        t.windows.erase(hWnd);
    }
    // Only the window's own thread may destroy it; for any other, the default handling of WM_CLOSE does.
    if (IsWindowOfThisThread(hWnd))
        ::DestroyWindow(hWnd);
    else
        ::PostMessageW(hWnd, WM_CLOSE, 0, 0);
}

std::shared_ptr<OwnWindow> FindOwnWindow(HWND hWnd)
{
    OwnTable& t = TheOwnTable();
    std::lock_guard lock(t.mutex);
    const auto it = t.windows.find(hWnd);
    // Returns a copy of the shared_ptr, which keeps the object alive after the lock is released.
    return it == t.windows.end() ? nullptr : it->second.window;
}

void SetOwnWindowTitle(HWND hWnd, const std::string& title)
{
    if (const std::shared_ptr<OwnWindow> window = FindOwnWindow(hWnd)) {
        // The object's title is updated on any thread. GetWindowTitle reads the object first, so
        // callers see the new title even where the system text is left unchanged.
        window->SetTitle(title);
        if (IsWindowOfThisThread(hWnd))
            ::SetWindowTextW(hWnd, Widen(title).c_str());
    }
}

}  // namespace detail

namespace {

// A window of Window: its procedure answers every SendMessage of this process at once, on the sending
// thread, and what comes through the system on the thread that made it.
class ProcedureWindow final : public detail::OwnWindow {
public:
    ProcedureWindow(std::string title, WindowProcedure procedure)
        : OwnWindow(std::move(title)), m_Procedure(std::move(procedure))
    {
    }
    LRESULT Deliver(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override
    {
        return m_Procedure ? m_Procedure(hWnd, uMsg, wParam, lParam) : 0;
    }
    // Always succeeds, so a ProcedureWindow is never reached through a system send from this code.
    bool SendDirect(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        result = Deliver(hWnd, uMsg, wParam, lParam);
        return true;
    }

private:
    WindowProcedure m_Procedure;
};

// The answer of a window of this process that answers on the calling thread.
bool SendToOwnWindow(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    const std::shared_ptr<detail::OwnWindow> window = detail::FindOwnWindow(hWnd);
    // False for handles not in the table; the caller then uses the system calls.
    return window && window->SendDirect(hWnd, uMsg, wParam, lParam, result);
}

}  // namespace

struct Window::State {
    std::string title;
    HWND hWnd = nullptr;
};

Window::Window(std::string title, WindowProcedure procedure) : m_pState(std::make_unique<State>())
{
    m_pState->title = std::move(title);
    // The title is copied twice: once into State and once into the object the window procedure
    // consults.
    m_pState->hWnd = detail::MakeOwnWindow(std::make_shared<ProcedureWindow>(m_pState->title, std::move(procedure)));
}

Window::~Window()
{
    // Null when the window could not be made.
    if (m_pState->hWnd)
        detail::DestroyOwnWindow(m_pState->hWnd);
}

HWND Window::Handle() const { return m_pState->hWnd; }
const std::string& Window::Title() const { return m_pState->title; }

bool IsWindow(HWND hWnd) { return hWnd != nullptr && ::IsWindow(hWnd); }

LRESULT SendMessage(HWND hWnd, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam)
{
    LRESULT r = 0;
    if (SendToOwnWindow(hWnd, uMsg, wParam, lParam, r))
        return r;
    // Reached for handles of other processes and for windows not made through MakeOwnWindow.
    return platform::win::IsWindow(hWnd) ? ::SendMessageW(hWnd, uMsg, wParam, lParam) : 0;
}

bool PostMessage(HWND hWnd, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam)
{
    // Even windows of this process get posts through the system queue, so a post is dispatched
    // only by the making thread's message pump, such as DispatchPostedMessages.
    return hWnd != nullptr && ::PostMessageW(hWnd, uMsg, wParam, lParam) != 0;
}

std::uint32_t RegisterWindowMessage(const char* name)
{
    if (name == nullptr || *name == '\0')
        return 0;
    // The system hands out the same number for the same name in every process.
    return ::RegisterWindowMessageW(Widen(name).c_str());
}

HWND FindWindow(const char* title)
{
    if (title == nullptr)
        return nullptr;
    const std::wstring wide = Widen(title);
    if (const HWND hWnd = ::FindWindowW(nullptr, wide.c_str()))
        return hWnd;
    // FindWindowW does not search message-only windows, so these are searched next.
    return ::FindWindowExW(HWND_MESSAGE, nullptr, nullptr, wide.c_str());
}

bool SendMessageTimeout(HWND hWnd, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam, std::uint32_t fuFlags,
                        std::uint32_t uTimeoutMs, LRESULT* pResult)
{
    LRESULT r = 0;
    // Windows of this process answer at once; fuFlags and uTimeoutMs do not apply to them.
    if (!SendToOwnWindow(hWnd, uMsg, wParam, lParam, r)) {
        DWORD_PTR answer = 0;
        if (!platform::win::IsWindow(hWnd) ||
            ::SendMessageTimeoutW(hWnd, uMsg, wParam, lParam, fuFlags, uTimeoutMs, &answer) == 0)
            return false;
        r = static_cast<LRESULT>(answer);
    }
    if (pResult)
        *pResult = r;
    return true;
}

bool ShowWindow(HWND hWnd, int nCmdShow)
{
    if (!platform::win::IsWindow(hWnd))
        return false;
    ::ShowWindow(hWnd, nCmdShow);  // its answer is whether the window was visible before
    return true;
}

bool SetWindowPos(HWND hWnd, HWND hInsertAfter, int x, int y, int cx, int cy, std::uint32_t uFlags)
{
    return platform::win::IsWindow(hWnd) && ::SetWindowPos(hWnd, hInsertAfter, x, y, cx, cy, uFlags) != 0;
}

bool SetForegroundWindow(HWND hWnd) { return platform::win::IsWindow(hWnd) && ::SetForegroundWindow(hWnd) != 0; }

std::uint32_t WindowNumber(HWND hWnd) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(hWnd)); }

HWND WindowFromNumber(std::uint32_t nNumber)
{
    // Window handles hold 32 significant bits, sign-extended in a 64-bit process.
    const HWND hWnd = reinterpret_cast<HWND>(static_cast<std::intptr_t>(static_cast<std::int32_t>(nNumber)));
    // For example, 0x80001234 becomes the sign-extended handle 0xFFFFFFFF80001234 in a 64-bit
    // process. Number 0 is refused before any lookup.
    return nNumber != 0 && platform::win::IsWindow(hWnd) ? hWnd : nullptr;
}

std::string GetWindowTitle(HWND hWnd)
{
    if (const std::shared_ptr<detail::OwnWindow> window = detail::FindOwnWindow(hWnd))
        return window->Title();
    if (!platform::win::IsWindow(hWnd))
        return {};
    // One extra character makes room for the terminator. The result is then trimmed to the count
    // GetWindowTextW reports, which excludes the terminator.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(hWnd)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(hWnd, text.data(), static_cast<int>(text.size()))));
    return Narrow(text);
}

std::size_t DispatchPostedMessages()
{
    std::size_t delivered = 0;
    // Passes repeat until one finds nothing, because dispatching may post further messages or make
    // more windows. The window list is fetched again on each pass.
    for (bool bAgain = true; bAgain;) {
        bAgain = false;
        for (HWND hWnd : detail::WindowsOfThisThread()) {
            MSG msg;
            while (::PeekMessageW(&msg, hWnd, 0, 0, PM_REMOVE)) {
                ::DispatchMessageW(&msg);
                ++delivered;
                bAgain = true;
            }
        }
    }
    return delivered;
}

}  // namespace platform::win
