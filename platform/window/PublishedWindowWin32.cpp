#include "platform/window/PublishedWindow.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "platform/ProcessEnd.h"
#include "platform/window/OwnWindows.h"

namespace platform::win {

namespace {

// A message on its way from the window's thread to the thread that serves the window.
struct Handed {
    UINT uMsg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    WINDOWPOS pos{};     // WM_WINDOWPOSCHANGED: the system's record, which lives no longer than its delivery
    bool bSent = false;  // the sender waits for the answer
    bool bAnswered = false;
    LRESULT answer = 0;

    LPARAM Parameter() { return uMsg == WM_WINDOWPOSCHANGED && lParam ? reinterpret_cast<LPARAM>(&pos) : lParam; }
};

// The window's object: it hands what the system delivers on the window's own thread to Serve, in the
// order it came; a sent message holds the window's thread until Serve has answered it.
class Relay final : public detail::OwnWindow {
public:
    Relay(std::string title, WindowProcedure procedure) : OwnWindow(std::move(title)), m_Procedure(std::move(procedure))
    {
    }

    LRESULT Deliver(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override
    {
        auto item = std::make_shared<Handed>();
        item->uMsg = uMsg;
        item->wParam = wParam;
        item->lParam = lParam;
        if (uMsg == WM_WINDOWPOSCHANGED && lParam)
            item->pos = *reinterpret_cast<const WINDOWPOS*>(lParam);
        // The system answers notifications itself; the sender of anything else waits for Serve.
        item->bSent = !detail::IsNotification(uMsg) && (::InSendMessageEx(nullptr) & (ISMEX_SEND | ISMEX_CALLBACK));
        std::unique_lock lock(m_Mutex);
        if (m_bClosed)
            return 0;
        m_Queue.push_back(item);
        m_Changed.notify_all();
        if (item->bSent)
            m_Changed.wait(lock, [&] { return item->bAnswered || m_bClosed; });
        return item->answer;
    }

    // The thread that serves answers its own sends at once: through the window's thread they would
    // wait for it.
    bool SendDirect(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        if (m_dwServer.load() != ::GetCurrentThreadId())
            return false;
        result = Call(hWnd, uMsg, wParam, lParam);
        return true;
    }

    void Serve(HWND hWnd)
    {
        m_dwServer.store(::GetCurrentThreadId());
        for (;;) {
            std::unique_lock lock(m_Mutex);
            m_Changed.wait(lock, [this] { return m_bQuit || m_bClosed || !m_Queue.empty(); });
            if (m_bQuit || m_bClosed)
                break;
            const std::shared_ptr<Handed> item = m_Queue.front();
            m_Queue.pop_front();
            lock.unlock();
            const LRESULT r = Call(hWnd, item->uMsg, item->wParam, item->Parameter());
            if (item->bSent) {
                lock.lock();
                item->answer = r;
                item->bAnswered = true;
                m_Changed.notify_all();
            }
        }
        m_dwServer.store(0);
    }

    void Quit()
    {
        std::lock_guard lock(m_Mutex);
        m_bQuit = true;
        m_Changed.notify_all();
    }

    // Nothing is served any more; a sender still waiting gets 0.
    void Close()
    {
        std::lock_guard lock(m_Mutex);
        m_bClosed = true;
        m_Queue.clear();
        m_Changed.notify_all();
    }

private:
    LRESULT Call(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        return m_Procedure ? m_Procedure(hWnd, uMsg, wParam, lParam) : 0;
    }

    WindowProcedure m_Procedure;
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<std::shared_ptr<Handed>> m_Queue;
    bool m_bQuit = false;
    bool m_bClosed = false;
    std::atomic<DWORD> m_dwServer{0};
};

}  // namespace

struct PublishedWindow::State {
    std::shared_ptr<Relay> pRelay;
    std::thread thread;
    DWORD dwThread = 0;
    HWND hWnd = nullptr;
};

PublishedWindow::PublishedWindow(std::string title, WindowProcedure procedure) : m_pState(std::make_unique<State>())
{
    State& s = *m_pState;
    s.pRelay = std::make_shared<Relay>(std::move(title), std::move(procedure));
    // The window lives on a thread of its own that always takes its messages, so that the window
    // answers the system and other programs while the owner does something else than Serve.
    std::promise<HWND> made;
    s.thread = std::thread([&s, &made] {
        const HWND hWnd = detail::MakeOwnWindow(s.pRelay);
        s.dwThread = ::GetCurrentThreadId();
        made.set_value(hWnd);
        if (!hWnd)
            return;
        MSG msg;
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0)
            ::DispatchMessageW(&msg);
        s.pRelay->Close();
        detail::DestroyOwnWindow(hWnd);
    });
    s.hWnd = made.get_future().get();
}

PublishedWindow::~PublishedWindow()
{
    State& s = *m_pState;
    if (IsProcessEnding()) {
        s.thread.detach();
        return;
    }
    s.pRelay->Close();
    if (s.hWnd)
        ::PostThreadMessageW(s.dwThread, WM_QUIT, 0, 0);
    s.thread.join();
}

bool PublishedWindow::IsPublished() const { return m_pState->hWnd != nullptr; }
std::uint32_t PublishedWindow::Number() const { return WindowNumber(m_pState->hWnd); }
HWND PublishedWindow::Handle() const { return m_pState->hWnd; }

void PublishedWindow::Serve()
{
    if (m_pState->hWnd)
        m_pState->pRelay->Serve(m_pState->hWnd);
}

void PublishedWindow::Quit() { m_pState->pRelay->Quit(); }

}  // namespace platform::win
