// A Windows-style event: set, reset, and wait with a time-out (real time), manual or automatic reset.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

class Event {
public:
    static constexpr std::uint32_t kInfinite = 0xFFFFFFFF;

    explicit Event(bool manualReset = true, bool signalled = false) : m_manualReset(manualReset), m_signalled(signalled)
    {
    }

    void Set()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_signalled = true;
        }
        m_cv.notify_all();
    }
    void Reset()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_signalled = false;
    }
    // True when the event was signalled within the time-out.
    bool Wait(std::uint32_t timeoutMs = kInfinite)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        auto ready = [this] { return m_signalled; };
        if (timeoutMs == kInfinite)
            m_cv.wait(lock, ready);
        else if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
            return false;
        if (!m_manualReset)
            m_signalled = false;
        return true;
    }
    bool IsSet()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_signalled;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_manualReset;
    bool m_signalled;
};

}  // namespace platform
