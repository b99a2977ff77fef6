#include "sim/host/SignalWatch.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace sim {

SignalWatch::SignalWatch(std::function<void(int)> onSignal) : m_onSignal(std::move(onSignal))
{
    sigemptyset(&m_set);
    sigaddset(&m_set, SIGINT);
    sigaddset(&m_set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &m_set, nullptr);
    m_thread = std::thread([this] { Watch(); });
}

SignalWatch::~SignalWatch()
{
    m_bStop = true;
    m_thread.join();
}

const char* SignalWatch::Name(int sig) { return sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "signal"; }

void SignalWatch::Watch()
{
    // A short wait, so that the watch ends soon after the session.
    const timespec wait{0, 100 * 1000 * 1000};
    while (!m_bStop) {
        const int sig = sigtimedwait(&m_set, nullptr, &wait);
        if (sig <= 0)
            continue;
        if (m_nCaught.load() != 0) {
            std::fprintf(stderr, "hxhost: %s again: ending without disconnecting\n", Name(sig));
            _exit(128 + sig);
        }
        m_nCaught = sig;
        m_onSignal(sig);
    }
}

}  // namespace sim
