#include "sim/host/SignalWatch.h"

#include <windows.h>

#include <atomic>
#include <csignal>

namespace sim {

namespace {

std::atomic<SignalWatch*> g_pWatch{nullptr};
HANDLE g_hEnded = nullptr;

int SignalOf(DWORD event) { return event == CTRL_C_EVENT ? SIGINT : SIGTERM; }

// The system ends the process as soon as the handler of these returns.
bool EndsProcess(DWORD event)
{
    return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

}  // namespace

struct SignalWatch::System {
    static BOOL WINAPI Handler(DWORD event);
};

BOOL WINAPI SignalWatch::System::Handler(DWORD event)
{
    SignalWatch* watch = g_pWatch.load();
    if (!watch)
        return FALSE;
    watch->Deliver(SignalOf(event));
    if (EndsProcess(event))
        ::WaitForSingleObject(g_hEnded, INFINITE);
    return TRUE;
}

SignalWatch::SignalWatch(std::function<void(int)> onSignal)
    : m_onSignal(std::move(onSignal)), m_pSystem(std::make_unique<System>())
{
    g_hEnded = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_pWatch = this;
    ::SetConsoleCtrlHandler(&System::Handler, TRUE);
}

SignalWatch::~SignalWatch()
{
    ::SetConsoleCtrlHandler(&System::Handler, FALSE);
    g_pWatch = nullptr;
    // A handler still holding a closing console lets it go now; the event stays for it, the process ends.
    ::SetEvent(g_hEnded);
    if (Caught() == 0) {
        ::CloseHandle(g_hEnded);
        g_hEnded = nullptr;
    }
}

}  // namespace sim
