// CMivoThread: the background burn-file thread object. One global (g_MivoThread), built with the plain
// constructor when the library loads and destroyed when it unloads. EnumHx351 code 2 binds it to the
// central object and calls Start after a set-up that succeeded: the thread is made suspended and waits
// at its gate; nothing resumes it, so neither InitInstance nor any burn-file work runs. The first Start
// makes the one thread; later ones keep it. Destroying the object ends the thread.
//
//   CMivoThread()                         plain: no events
//   CMivoThread(priority, mainWnd, opt)   full: the kill and dead events (manual reset, not signalled)
//   Resume(arg) / Suspend()               the suspend count; Resume stops once the thread runs
//   Stop()                                signal the kill event, ExitInstance, close both events
//   MakeAndStop()                         the older maker (argument 1) into nBurnMakeStatus, then
//                                         suspend and stop; its result out
//
// InitInstance waits for the kill event and returns; without a kill event it returns at once. The
// class's message map is empty, its base the command target's.
#pragma once
#include <memory>
#include <mutex>

#include "platform/Event.h"
#include "platform/WinTypes.h"
#include "platform/runtime/WinThread.h"

class CFlashSession;

class CMivoThread : public platform::win::WinThread {
public:
    CMivoThread() = default;
    CMivoThread(int nPriority, HWND hMainWnd, int nOption);
    ~CMivoThread() override;

    // The framework's class factory.
    static std::unique_ptr<CMivoThread> CreateObject() { return std::make_unique<CMivoThread>(); }
    static const char* GetRuntimeClassName() { return "CMivoThread"; }

    static const platform::win::MessageMap* GetThisMessageMap();
    const platform::win::MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }

    // The central object and its DBG_OZMI_COPY_FILE switch, which MakeAndStop reads.
    void Bind(CFlashSession* pSession, const int* pnCopyFile)
    {
        m_pSession = pSession;
        m_pnCopyFile = pnCopyFile;
    }
    BOOL Start();
    void Resume(int nArg);
    void Suspend();
    void Stop();
    virtual int MakeAndStop();

    BOOL InitInstance() override;
    int ExitInstance() override;

    bool HasEvents() const;

    int m_bWorking = 0;
    int m_nResumeArg = 0;
    int m_nPriority = kPriorityNormal;
    int m_nOption = 0;

private:
    std::shared_ptr<platform::Event> KillEvent() const;

    mutable std::mutex m_EventMutex;
    // Shared with a thread that waits on one, so closing it never pulls it from under the wait.
    std::shared_ptr<platform::Event> m_hEventKill;
    std::shared_ptr<platform::Event> m_hEventDead;
    CFlashSession* m_pSession = nullptr;
    const int* m_pnCopyFile = nullptr;
};

extern CMivoThread g_MivoThread;

// The flash subsystem's program-wide state back as at load: this thread object (its thread ended) and
// the older burn maker's HEX buffer.
void ResetFlashGlobals();
