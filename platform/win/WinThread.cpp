/*
 * Emulates a Win32 thread object over std::thread: the body waits at a gate until the suspend
 * count reaches zero or an end is asked, then runs InitInstance followed by Run, or ExitInstance
 * when InitInstance fails. The suspend count, priority and flags are shared under m_Mutex and the
 * gate condition variable. The priority is only stored. An object makes one thread: after
 * EndThread has joined it, m_bEnded refuses another CreateThread.
 */
#include "platform/win/WinThread.h"

#include <system_error>

#include "platform/ProcessEnd.h"

namespace platform::win {

WinThread::~WinThread() { EndThread(); }

BOOL WinThread::CreateThread(DWORD dwCreateFlags, std::size_t nStackSize)
{
    (void)nStackSize;  // the system's default stack serves every thread here
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Thread.joinable() || m_bEnded)
        return FALSE;
    m_dwSuspendCount = (dwCreateFlags & kCreateSuspended) ? 1 : 0;
    m_bQuit = false;
    try {
        m_Thread = std::thread(&WinThread::Body, this);
    } catch (const std::system_error&) {
        return FALSE;
    }
    return TRUE;
}

DWORD WinThread::ResumeThread()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_Thread.joinable())
        return kNoThread;
    const DWORD dwPrevious = m_dwSuspendCount;
    // Returns the count before the call: from 2 it becomes 1 and the gate stays shut; from 1 it
    // becomes 0 and the waiting body is woken; at 0 it stays 0.
    if (m_dwSuspendCount > 0 && --m_dwSuspendCount == 0)
        m_Gate.notify_all();
    return dwPrevious;
}

DWORD WinThread::SuspendThread()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_Thread.joinable())
        return kNoThread;
    // The count is only looked at by the body before it starts, so raising it on a thread already
    // running does not stop it.
    return m_dwSuspendCount++;
}

BOOL WinThread::SetThreadPriority(int nPriority)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_Thread.joinable())
        return FALSE;
    m_nPriority = nPriority;
    return TRUE;
}

int WinThread::GetThreadPriority() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_nPriority;
}

bool WinThread::HasThread() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Thread.joinable();
}

bool WinThread::HasRun() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_bRunning;
}

void WinThread::EndThread()
{
    // While the process is ending the thread is detached rather than joined, so this call does not
    // wait for it.
    if (IsProcessEnding()) {
        if (m_Thread.joinable())
            m_Thread.detach();
        return;
    }
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Joining from the thread itself would throw, so a call from the body returns with the
        // thread left as it is.
        if (!m_Thread.joinable() || m_Thread.get_id() == std::this_thread::get_id())
            return;
        m_bQuit = true;
        // Moved out under the lock so the join below runs without it; the body needs the mutex to
        // see m_bQuit and finish its wait.
        thread = std::move(m_Thread);
    }
    // Wakes a body still held at the gate so it sees m_bQuit and returns without running
    // InitInstance.
    m_Gate.notify_all();
    thread.join();
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bEnded = true;
}

void WinThread::Body()
{
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Gate.wait(lock, [this] { return m_bQuit || m_dwSuspendCount == 0; });
        if (m_bQuit)
            return;
        // Set only once the gate has opened without an end being asked, so HasRun stays false for
        // a thread ended while held.
        m_bRunning = true;
    }
    if (InitInstance())
        Run();
    else
        ExitInstance();
}

}  // namespace platform::win
