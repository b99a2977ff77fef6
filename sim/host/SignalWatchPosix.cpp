/*
 * SignalWatch on POSIX. The constructor blocks SIGINT and SIGTERM in the calling thread. Threads
 * made later inherit that mask. It then starts a thread that takes the signals synchronously and
 * calls Deliver. The destructor sets bStop and joins that thread.
 */
#include "sim/host/SignalWatch.h"

#include <pthread.h>
#include <signal.h>

#include <ctime>
#include <thread>

namespace sim {

struct SignalWatch::System {
    sigset_t set{};
    std::atomic<bool> bStop{false};
    std::thread thread;
};

SignalWatch::SignalWatch(std::function<void(int)> onSignal)
    : m_onSignal(std::move(onSignal)), m_pSystem(std::make_unique<System>())
{
    System& s = *m_pSystem;
    sigemptyset(&s.set);
    sigaddset(&s.set, SIGINT);
    sigaddset(&s.set, SIGTERM);
    // New threads inherit this mask, which is why the watch must be made before any other thread.
    pthread_sigmask(SIG_BLOCK, &s.set, nullptr);
    s.thread = std::thread([this, &s] {
        // A short wait, so that the watch ends soon after the session.
        const timespec wait{0, 100 * 1000 * 1000};
        while (!s.bStop) {
            // sigtimedwait returns -1 on a timeout or an interruption, so bStop is rechecked at
            // least every 100 ms.
            const int sig = sigtimedwait(&s.set, nullptr, &wait);
            if (sig > 0)
                Deliver(sig);
        }
    });
}

SignalWatch::~SignalWatch()
{
    m_pSystem->bStop = true;
    // The join waits at most about one 100 ms wait, plus any Deliver still running.
    m_pSystem->thread.join();
}

}  // namespace sim
