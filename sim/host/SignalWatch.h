// SIGINT and SIGTERM for hxhost: kept from every thread of the process (those the driver starts later
// included) and taken on a thread of their own, so that the IDE stand-in can end its session as the IDE
// does when it is closed. The first signal calls `onSignal` on that thread; a second one ends the process
// at once, as the user insists.
#pragma once
#include <atomic>
#include <functional>
#include <thread>

#include <signal.h>

namespace sim {

class SignalWatch {
public:
    // Before any other thread is started.
    explicit SignalWatch(std::function<void(int)> onSignal);
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // The first signal that came, 0 while none did.
    int Caught() const { return m_nCaught.load(); }

    // "SIGINT", "SIGTERM".
    static const char* Name(int sig);

private:
    void Watch();

    std::function<void(int)> m_onSignal;
    sigset_t m_set{};
    std::atomic<int> m_nCaught{0};
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};

}  // namespace sim
