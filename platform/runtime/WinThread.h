// The framework's thread object (CWinThread on Windows), as far as the driver's worker objects use it.
// A command target (CmdTarget.h) whose message map is its base's.
//
//   CreateThread(kCreateSuspended)   makes the thread; a suspended one waits at a gate before it runs
//                                    anything, holding no more than its stack
//   ResumeThread() / SuspendThread() the suspend count (previous count out, kNoThread without a thread);
//                                    the count reaching 0 opens the gate and the thread runs
//                                    InitInstance, then Run when that returned TRUE, else ExitInstance
//   SetThreadPriority(n)             recorded only: thread priorities are not changed on this platform
//   EndThread()                      a thread that never ran ends without running anything (GateThread.h);
//                                    then waits for the thread
//
// The suspend count is looked at only at the gate: a thread that runs is not stopped by SuspendThread.
// A class whose InitInstance or Run waits for something must make that wait end and call EndThread in
// its own destructor, before its members are gone; the base destructor calls EndThread only for a
// thread that never ran or has ended.
#pragma once
#include <cstdint>
#include <mutex>

#include "platform/WinTypes.h"
#include "platform/runtime/GateThread.h"
#include "platform/window/CmdTarget.h"
#include "platform/window/WinHandles.h"

namespace platform::win {

class WinThread : public CmdTarget {
public:
    static constexpr DWORD kCreateSuspended = 0x4;
    static constexpr DWORD kNoThread = 0xFFFFFFFF;
    static constexpr int kPriorityNormal = 0;

    WinThread() = default;
    ~WinThread() override;
    WinThread(const WinThread&) = delete;
    WinThread& operator=(const WinThread&) = delete;

    // FALSE when the object already has a thread or the system cannot make one.
    BOOL CreateThread(DWORD dwCreateFlags = 0, std::size_t nStackSize = 0);
    DWORD ResumeThread();
    DWORD SuspendThread();
    BOOL SetThreadPriority(int nPriority);
    int GetThreadPriority() const;
    bool HasThread() const;
    // True once the thread has left the gate to run the object's work.
    bool HasRun() const;

    virtual BOOL InitInstance() { return FALSE; }
    virtual int Run() { return ExitInstance(); }
    virtual int ExitInstance() { return 0; }

    HWND m_pMainWnd = nullptr;
    BOOL m_bAutoDelete = TRUE;  // kept for the framework's sake; the object is never deleted by its thread

protected:
    void EndThread();

private:
    void Body();

    mutable std::mutex m_Mutex;
    GateThread m_Thread;
    DWORD m_dwSuspendCount = 0;
    int m_nPriority = kPriorityNormal;
    bool m_bRunning = false;
    bool m_bEnded = false;
};

}  // namespace platform::win
