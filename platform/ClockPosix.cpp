/*
 * System clock for POSIX builds, built on std::chrono::steady_clock, plus a thread-safe local time
 * conversion.
 */
#include "platform/Clock.h"

#include <chrono>
#include <thread>

namespace platform {
namespace {

class CSystemClock : public IClock {
public:
    std::uint32_t TickCountMs() override
    {
        auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
        // Truncation to 32 bits wraps after about 49.7 days, like the Windows tick count.
        return static_cast<std::uint32_t>(ms.count());
    }
    std::int64_t PerfCounter() override
    {
        // The counter is in nanoseconds, which is why the frequency is 1,000,000,000.
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    std::int64_t PerfFrequency() override { return 1'000'000'000; }
    void SleepMs(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

}  // namespace

IClock& SystemClock()
{
    // Created once, on first use; C++ makes that initialisation thread-safe.
    static CSystemClock clock;
    return clock;
}

// localtime_r fills the caller's tm instead of a shared buffer.
bool LocalTime(std::time_t t, std::tm& out) { return ::localtime_r(&t, &out) != nullptr; }

}  // namespace platform
