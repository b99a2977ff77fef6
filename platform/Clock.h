// Injectable clock: the tick count, the performance counter and sleeps of the driver go through
// platform::Clock(), so run loops, short waits and time-outs can be tested without real time passing.
//
//   platform::GetTickCount()            milliseconds since an arbitrary start (wraps like a 32-bit count)
//   platform::QueryPerformanceCounter() counter ticks; QueryPerformanceFrequency() ticks per second
//   platform::Sleep(ms)                 blocks the calling thread (the fake clock only advances its time)
//
//   platform::LocalTime(t, tm)          the local calendar time of `t` (thread-safe); false when it has none
//
// Tests install a FakeClock with ScopedClock; the system clock is back when the scope ends.
// The fake clock is thread-safe: every read of its performance counter advances it by a small step,
// so busy-wait loops end; Sleep advances it by the requested time and returns at once.
#pragma once
#include <atomic>
#include <cstdint>
#include <ctime>

namespace platform {

class IClock {
public:
    virtual ~IClock() = default;
    virtual std::uint32_t TickCountMs() = 0;
    virtual std::int64_t PerfCounter() = 0;
    virtual std::int64_t PerfFrequency() = 0;
    virtual void SleepMs(std::uint32_t ms) = 0;
};

// The clock in use: the system clock unless a test installed another.
IClock& Clock();
// The system's own clock.
IClock& SystemClock();
// Installs a clock for the whole process; nullptr restores the system clock.
void SetClock(IClock* clock);

std::uint32_t GetTickCount();
std::int64_t QueryPerformanceCounter();
std::int64_t QueryPerformanceFrequency();
void Sleep(std::uint32_t ms);

bool LocalTime(std::time_t t, std::tm& out);

// Deterministic clock for tests. Time starts at 0 and moves only when told to, when slept on, or
// by `readStepNs` on each performance-counter read.
class FakeClock : public IClock {
public:
    static constexpr std::int64_t kFrequency = 10'000'000;  // 100 ns per counter tick

    explicit FakeClock(std::int64_t readStepNs = 1000) : m_readStepNs(readStepNs) { }

    std::uint32_t TickCountMs() override;
    std::int64_t PerfCounter() override;
    std::int64_t PerfFrequency() override { return kFrequency; }
    void SleepMs(std::uint32_t ms) override;

    void AdvanceMs(std::int64_t ms) { m_nowNs += ms * 1'000'000; }
    void AdvanceUs(std::int64_t us) { m_nowNs += us * 1'000; }
    std::int64_t NowNs() const { return m_nowNs; }
    // What the code under test asked for: number of Sleep calls and their total in milliseconds.
    std::uint64_t SleepCount() const { return m_sleepCount; }
    std::uint64_t SleptMs() const { return m_sleptMs; }
    std::uint64_t CounterReads() const { return m_counterReads; }

private:
    std::atomic<std::int64_t> m_nowNs{0};
    std::int64_t m_readStepNs;
    std::atomic<std::uint64_t> m_sleepCount{0};
    std::atomic<std::uint64_t> m_sleptMs{0};
    std::atomic<std::uint64_t> m_counterReads{0};
};

// Installs a clock for the lifetime of the scope.
class ScopedClock {
public:
    explicit ScopedClock(IClock& clock) { SetClock(&clock); }
    ~ScopedClock() { SetClock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace platform
