/*
 * System clock for Windows builds, forwarding each call to the matching Win32 function.
 */
#include "platform/Clock.h"

#include "platform/WinTypes.h"

namespace platform {
namespace {

class CSystemClock : public IClock {
public:
    // Already a 32-bit millisecond count that wraps.
    std::uint32_t TickCountMs() override { return ::GetTickCount(); }
    std::int64_t PerfCounter() override
    {
        LARGE_INTEGER now;
        ::QueryPerformanceCounter(&now);
        return now.QuadPart;
    }
    std::int64_t PerfFrequency() override
    {
        LARGE_INTEGER frequency;
        ::QueryPerformanceFrequency(&frequency);
        return frequency.QuadPart;
    }
    void SleepMs(std::uint32_t ms) override { ::Sleep(ms); }
};

}  // namespace

IClock& SystemClock()
{
    static CSystemClock clock;
    return clock;
}

// localtime_s takes its arguments in the reverse order of localtime_r and returns zero on success.
bool LocalTime(std::time_t t, std::tm& out) { return ::localtime_s(&out, &t) == 0; }

}  // namespace platform
