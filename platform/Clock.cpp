#include "platform/Clock.h"

#include <chrono>
#include <thread>

namespace platform {
namespace {

class SystemClock : public IClock {
public:
    std::uint32_t TickCountMs() override
    {
        auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
        return static_cast<std::uint32_t>(ms.count());
    }
    std::int64_t PerfCounter() override
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    std::int64_t PerfFrequency() override { return 1'000'000'000; }
    void SleepMs(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

SystemClock g_systemClock;
std::atomic<IClock*> g_clock{nullptr};

}  // namespace

IClock& Clock()
{
    IClock* c = g_clock.load(std::memory_order_acquire);
    return c ? *c : g_systemClock;
}

void SetClock(IClock* clock) { g_clock.store(clock, std::memory_order_release); }

std::uint32_t GetTickCount() { return Clock().TickCountMs(); }
std::int64_t QueryPerformanceCounter() { return Clock().PerfCounter(); }
std::int64_t QueryPerformanceFrequency() { return Clock().PerfFrequency(); }
void Sleep(std::uint32_t ms) { Clock().SleepMs(ms); }

std::uint32_t FakeClock::TickCountMs() { return static_cast<std::uint32_t>(m_nowNs / 1'000'000); }

std::int64_t FakeClock::PerfCounter()
{
    ++m_counterReads;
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
