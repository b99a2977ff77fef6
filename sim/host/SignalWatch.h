// The IDE being closed, for hxhost: SIGINT and SIGTERM, or on Windows the console's Ctrl+C (as SIGINT)
// and Ctrl+Break, close, log-off and shut-down (as SIGTERM). The first one calls `onSignal` on a thread
// of its own, so that the IDE stand-in can end its session as the IDE does when it is closed; a second
// one ends the process at once, as the user insists.
//
// Elsewhere than on Windows the signals are kept from every thread of the process (those the driver
// starts later included) and taken on the watch's thread. On Windows the system calls the console
// handler on a thread it makes; when the console is closing, the handler holds the process until the
// watch is destroyed, as the system ends it once the handler returns.
#pragma once
#include <atomic>
#include <functional>
#include <memory>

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

    struct System;

private:
    void Deliver(int sig);

    std::function<void(int)> m_onSignal;
    std::atomic<int> m_nCaught{0};
    std::unique_ptr<System> m_pSystem;
};

}  // namespace sim
