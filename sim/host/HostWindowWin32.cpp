/*
 * Runs the window on a thread of its own: the constructor starts Run and waits until the window
 * exists or has failed, sent user-range messages reach onSent through Procedure, and posted ones
 * reach onPosted from Run's loop. Settle and the destructor both work by posting into that loop,
 * which takes posts in order.
 */
#include "sim/host/HostWindow.h"

#include <windows.h>

#include <mutex>
#include <thread>

#include "sim/host/HostPlatform.h"

namespace sim {

namespace {

const wchar_t kClassName[] = L"HxhostIdeWindow";
// Posted by Settle behind the driver's posts; the window thread answers it through an event.
constexpr UINT kSettleMessage = WM_APP + 0x3FF;
constexpr DWORD kSettleWaitMs = 10000;

struct EventHandle {
    // An auto-reset event that starts unsignalled: each SetEvent releases one wait and clears
    // itself.
    HANDLE h = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EventHandle() = default;
    ~EventHandle()
    {
        if (h)
            ::CloseHandle(h);
    }
    EventHandle(const EventHandle&) = delete;
    EventHandle& operator=(const EventHandle&) = delete;
};

}  // namespace

struct HostWindow::System {
    SentFn onSent;
    PostedFn onPosted;
    std::wstring title;
    HWND hWnd = nullptr;
    EventHandle ready;
    EventHandle settled;
    std::mutex settleMutex;
    std::thread thread;

    static LRESULT CALLBACK Procedure(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    void Run();
};

LRESULT CALLBACK HostWindow::System::Procedure(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // The System pointer handed to CreateWindowExW is stored here; self stays null for any message
    // before this one, and those go to DefWindowProcW.
    if (uMsg == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<System*>(::GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    // The system's own messages to a top-level window are not the driver's: only the user range is.
    if (self && uMsg >= WM_USER && uMsg != kSettleMessage)
        return self->onSent(uMsg, wParam, lParam);
    // The destructor's WM_CLOSE reaches DefWindowProcW, which destroys the window; this quit makes
    // GetMessageW return 0 and ends Run.
    if (uMsg == WM_DESTROY)
        ::PostQuitMessage(0);
    return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

void HostWindow::System::Run()
{
    const HINSTANCE hInstance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &System::Procedure;
    wc.hInstance = hInstance;
    wc.lpszClassName = kClassName;
    ::RegisterClassExW(&wc);
    hWnd = ::CreateWindowExW(0, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, hInstance, this);
    // Without a display (Wine on a headless machine) there are no top-level windows; a message-only
    // window still takes the driver's messages.
    if (!hWnd)
        hWnd = ::CreateWindowExW(0, kClassName, title.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, hInstance, this);
    ::SetEvent(ready.h);
    // ready is signalled before this check, so the constructor returns even when both creations
    // failed, leaving Handle null.
    if (!hWnd)
        return;
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Everything posted ahead of the marker has already passed through this loop when it
        // arrives, so signalling here is what makes Settle's wait mean settled.
        if (msg.hwnd == hWnd && msg.message == kSettleMessage) {
            ::SetEvent(settled.h);
            continue;
        }
        // Posted user-range messages go to the hook without DispatchMessageW, so onSent in
        // Procedure sees only sent ones.
        if (msg.hwnd == hWnd && msg.message >= WM_USER) {
            onPosted(msg.message, msg.wParam, msg.lParam);
            continue;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    ::UnregisterClassW(kClassName, hInstance);
}

HostWindow::HostWindow(const char* title, SentFn onSent, PostedFn onPosted) : m_pSystem(std::make_unique<System>())
{
    System& s = *m_pSystem;
    s.onSent = std::move(onSent);
    s.onPosted = std::move(onPosted);
    s.title = WideOf(title);
    // The lambda holds a reference to s, which lives behind m_pSystem and keeps its address for
    // the thread's whole run.
    s.thread = std::thread([&s] { s.Run(); });
    ::WaitForSingleObject(s.ready.h, INFINITE);
}

HostWindow::~HostWindow()
{
    System& s = *m_pSystem;
    // Without a window Run has already returned, so only the join is left.
    if (s.hWnd)
        ::PostMessageW(s.hWnd, WM_CLOSE, 0, 0);
    s.thread.join();
}

ide::HWND HostWindow::Handle() const { return m_pSystem->hWnd; }

void HostWindow::Settle()
{
    System& s = *m_pSystem;
    if (!s.hWnd)
        return;
    // One caller at a time resets, posts and waits, so one Settle's signal cannot release
    // another's wait.
    std::lock_guard lock(s.settleMutex);
    ::ResetEvent(s.settled.h);
    // If the post fails nothing is waited for; otherwise the wait ends when the marker is handled
    // or after ten seconds.
    if (::PostMessageW(s.hWnd, kSettleMessage, 0, 0))
        ::WaitForSingleObject(s.settled.h, kSettleWaitMs);
}

}  // namespace sim
