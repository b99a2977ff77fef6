/*
 * Layers Windows-style thread control on GateThread by keeping a suspend count under the mutex.
 * The gate opens when a suspended thread is resumed down to zero. A thread can be created only
 * once, and after EndThread the object cannot start again.
 */
#include "platform/runtime/WinThread.h"

#include "platform/ProcessEnd.h"

namespace platform::win {

WinThread::~WinThread() { EndThread(); }

BOOL WinThread::CreateThread(DWORD dwCreateFlags, std::size_t nStackSize)
{
    (void)nStackSize;  // the system's default stack serves every thread here
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Thread.IsStarted() || m_bEnded)
        return FALSE;
    // A suspended creation counts as one suspension. For example, after two SuspendThread calls
    // the count is 3, so three ResumeThread calls are needed before the thread runs.
    m_dwSuspendCount = (dwCreateFlags & kCreateSuspended) ? 1 : 0;
    return m_Thread.Start([this] { Body(); }, m_dwSuspendCount > 0) ? TRUE : FALSE;
}

DWORD WinThread::ResumeThread()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_Thread.IsStarted())
        return kNoThread;
    const DWORD dwPrevious = m_dwSuspendCount;
    if (m_dwSuspendCount > 0 && --m_dwSuspendCount == 0)
        m_Thread.Open();
    return dwPrevious;
}

DWORD WinThread::SuspendThread()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_Thread.IsStarted())
        return kNoThread;
    return m_dwSuspendCount++;
}

BOOL WinThread::SetThreadPriority(int nPriority)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_Thread.IsStarted())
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
    return m_Thread.IsStarted();
}

bool WinThread::HasRun() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_bRunning;
}

void WinThread::EndThread()
{
    // While the process ends, the thread is left to the system instead of being waited for.
    if (IsProcessEnding()) {
        m_Thread.Detach();
        return;
    }
    GateThread thread;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Thread.IsStarted() || m_Thread.IsCurrent())
            return;
        // The thread is moved out so that the wait for its end happens without the mutex, which
        // Body takes on its first step.
        thread = std::move(m_Thread);
    }
    thread.End();
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bEnded = true;
}

void WinThread::Body()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bRunning = true;
    }
    // The thread first marks that it has run. It then calls Run only if InitInstance succeeds, and
    // otherwise calls ExitInstance.
    if (InitInstance())
        Run();
    else
        ExitInstance();
}

}  // namespace platform::win
