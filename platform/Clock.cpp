/*
 * Routes the platform time calls through one process-wide clock pointer, and keeps the fake
 * clock's time in nanoseconds.
 */
#include "platform/Clock.h"

#include <thread>

namespace platform {
namespace {

// Null means the system clock; a release store paired with an acquire load makes an installed
// clock's state visible to other threads.
std::atomic<IClock*> g_clock{nullptr};

}  // namespace

IClock& Clock()
{
    IClock* c = g_clock.load(std::memory_order_acquire);
    return c ? *c : SystemClock();
}

void SetClock(IClock* clock) { g_clock.store(clock, std::memory_order_release); }

std::uint32_t GetTickCount() { return Clock().TickCountMs(); }
std::int64_t QueryPerformanceCounter() { return Clock().PerfCounter(); }
std::int64_t QueryPerformanceFrequency() { return Clock().PerfFrequency(); }
void Sleep(std::uint32_t ms) { Clock().SleepMs(ms); }

// Truncates to whole milliseconds, then wraps at 32 bits.
std::uint32_t FakeClock::TickCountMs() { return static_cast<std::uint32_t>(m_nowNs / 1'000'000); }

std::int64_t FakeClock::PerfCounter()
{
    ++m_counterReads;
    // fetch_add returns the old time, so each concurrent read gets its own advanced value; with
    // the default 1000 ns step the first read is 1000 ns, that is 10 ticks of 100 ns.
    std::int64_t now = m_nowNs.fetch_add(m_readStepNs) + m_readStepNs;
    return now / (1'000'000'000 / kFrequency);
}

void FakeClock::SleepMs(std::uint32_t ms)
{
    ++m_sleepCount;
    m_sleptMs += ms;
    m_nowNs += static_cast<std::int64_t>(ms) * 1'000'000;
    // Let a second thread (a stop request, say) make progress while the code under test loops.
    std::this_thread::yield();
}

}  // namespace platform
