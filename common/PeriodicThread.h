// CPeriodicThread: a worker that, once started, wakes after a fixed interval (or never, when started
// to wait forever) or when woken, and then calls its callbacks in order: the first, the second with the
// user value, the third (each when set). Stop() ends it after the callbacks under way; the destructor
// stops and joins a started thread and does nothing for one never started.
#pragma once
#include <atomic>
#include <functional>
#include <thread>

#include "platform/Event.h"
#include "platform/WinTypes.h"

class CPeriodicThread {
public:
    using Callback = std::function<void()>;
    using UserCallback = std::function<void(int)>;

    CPeriodicThread() = default;
    ~CPeriodicThread();
    CPeriodicThread(const CPeriodicThread&) = delete;
    CPeriodicThread& operator=(const CPeriodicThread&) = delete;

    // Starts the thread; FALSE when it is already started or cannot be started.
    BOOL Start(bool waitForever, DWORD intervalMs);
    // Set the callbacks before Start.
    void SetCallback(Callback fn) { m_fnFirst = std::move(fn); }
    void SetUserCallback(UserCallback fn, int value)
    {
        m_fnSecond = std::move(fn);
        m_nUserValue = value;
    }

    void Wake() { m_WakeEvent.Set(); }
    void Unwake() { m_WakeEvent.Reset(); }
    void Stop();
    void WaitDone();
    bool IsStarted() const { return m_Thread.joinable(); }

private:
    void Run();

    DWORD m_dwInterval = 0;
    std::thread m_Thread;
    platform::Event m_WakeEvent{true, false};
    platform::Event m_DoneEvent{true, false};
    std::atomic<bool> m_bStop{false};
    int m_nUserValue = 0;
    Callback m_fnFirst;
    UserCallback m_fnSecond;
    Callback m_fnThird;  // called when set; nothing sets it
};
