/*
 * Emulates a held thread with a std::thread that waits on a condition variable until Open sets the
 * gate flag or End sets the ending flag. The state shared with the thread lives in a
 * heap-allocated System, so the address handed to the thread stays fixed when GateThread moves.
 * End joins the thread and frees that state, while Detach leaves both to the thread.
 */
#include "platform/runtime/GateThread.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform::win {

struct GateThread::System {
    std::mutex mutex;
    std::condition_variable gate;
    bool bOpen = false;
    bool bEnding = false;
    std::function<void()> fn;
    std::thread thread;
    // The thread writes its id here on entry, so IsCurrent works even before the gate opens. It is
    // atomic because other threads read it without the lock.
    std::atomic<std::thread::id> running{};

    void Body()
    {
        running = std::this_thread::get_id();
        {
            std::unique_lock<std::mutex> lock(mutex);
            gate.wait(lock, [this] { return bOpen || bEnding; });
            // Ending wins only while the gate is still shut; once Open has set the flag, fn runs
            // even if End follows.
            if (!bOpen)
                return;
        }
        fn();
    }
};

GateThread::GateThread() = default;
GateThread::GateThread(GateThread&&) noexcept = default;
GateThread& GateThread::operator=(GateThread&&) noexcept = default;

GateThread::~GateThread() { End(); }

bool GateThread::Start(std::function<void()> fn, bool bHeld)
{
    if (m_pSystem)
        return false;
    // In place before the thread runs: its function may ask whether it runs on it.
    m_pSystem = std::make_unique<System>();
    m_pSystem->fn = std::move(fn);
    m_pSystem->bOpen = !bHeld;
    try {
        m_pSystem->thread = std::thread(&System::Body, m_pSystem.get());
    } catch (const std::system_error&) {
        m_pSystem.reset();
        return false;
    }
    return true;
}

void GateThread::Open()
{
    if (!m_pSystem)
        return;
    {
        std::lock_guard<std::mutex> lock(m_pSystem->mutex);
        m_pSystem->bOpen = true;
    }
    m_pSystem->gate.notify_all();
}

void GateThread::End()
{
    // On the thread itself End does nothing, since a thread cannot join itself.
    if (!m_pSystem || IsCurrent())
        return;
    {
        std::lock_guard<std::mutex> lock(m_pSystem->mutex);
        m_pSystem->bEnding = true;
    }
    m_pSystem->gate.notify_all();
    m_pSystem->thread.join();
    m_pSystem.reset();
}

void GateThread::Detach()
{
    if (!m_pSystem)
        return;
    // The thread may still wait on the state's gate: the state goes with the thread.
    m_pSystem->thread.detach();
    (void)m_pSystem.release();
}

bool GateThread::IsStarted() const { return m_pSystem != nullptr; }

bool GateThread::IsCurrent() const { return m_pSystem && m_pSystem->running.load() == std::this_thread::get_id(); }

}  // namespace platform::win
