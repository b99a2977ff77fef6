/*
 * Holds SignalWatch's platform-independent part: naming a signal and delivering it. The first
 * signal is recorded and passed on; any later one ends the process.
 */
#include "sim/host/SignalWatch.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace sim {

const char* SignalWatch::Name(int sig) { return sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "signal"; }

void SignalWatch::Deliver(int sig)
{
    int none = 0;
    // The exchange stores sig only while nothing is recorded. A later signal exits with 128 + sig
    // (130 for SIGINT). _Exit runs no destructors or atexit handlers, so no disconnect is made.
    if (!m_nCaught.compare_exchange_strong(none, sig)) {
        std::fprintf(stderr, "hxhost: %s again: ending without disconnecting\n", Name(sig));
        std::fflush(stderr);
        std::_Exit(128 + sig);
    }
    m_onSignal(sig);
}

}  // namespace sim
