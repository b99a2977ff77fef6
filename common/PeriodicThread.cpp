/*
 * Runs callbacks on a worker thread that waits on m_WakeEvent with a timeout. Stop sets m_bStop
 * and wakes the thread; Run checks the flag after every wait and sets m_DoneEvent when it leaves
 * the loop. WaitDone and the destructor block on that event.
 */
#include "common/PeriodicThread.h"

#include "platform/ProcessEnd.h"

CPeriodicThread::~CPeriodicThread()
{
    if (!m_Thread.joinable())
        return;
    if (platform::IsProcessEnding()) {
        m_Thread.detach();
        return;
    }
    Stop();
    m_DoneEvent.Wait();
    m_Thread.join();
}

BOOL CPeriodicThread::Start(bool waitForever, DWORD intervalMs)
{
    if (m_Thread.joinable())
        return FALSE;
    m_WakeEvent.Reset();
    m_DoneEvent.Reset();
    m_bStop = false;
    m_dwInterval = waitForever ? platform::Event::kInfinite : intervalMs;
    try {
        m_Thread = std::thread(&CPeriodicThread::Run, this);
    } catch (...) {
        return FALSE;
    }
    return TRUE;
}

void CPeriodicThread::Stop()
{
    // The flag is set before the wake, so Run sees it as soon as Wait returns and breaks before
    // any callback.
    m_bStop = true;
    m_WakeEvent.Set();
}

void CPeriodicThread::WaitDone()
{
    if (m_Thread.joinable())
        m_DoneEvent.Wait();
}

void CPeriodicThread::Run()
{
    while (!m_bStop) {
        m_WakeEvent.Wait(m_dwInterval);
        // The reset comes before the callbacks, so a Wake that arrives while they run stays set
        // and starts the next round at once.
        m_WakeEvent.Reset();
        if (m_bStop)
            break;
        if (m_fnFirst)
            m_fnFirst();
        if (m_fnSecond)
            m_fnSecond(m_nUserValue);
        if (m_fnThird)
            m_fnThird();
    }
    m_DoneEvent.Set();
}
