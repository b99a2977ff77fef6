/*
 * Runs a function on a Win32 thread that can be created held, that is suspended, and released
 * later by Open. The System block owns the handle, id and function and is handed to the thread
 * entry, so it must outlive the thread: End waits for the thread before freeing it, while Detach
 * closes the handle and leaves the block allocated. End does nothing when called on the thread
 * itself, since waiting for its own end would never return.
 */
#include "platform/win/GateThread.h"

#include <process.h>

#include "platform/WinTypes.h"

namespace platform::win {

struct GateThread::System {
    HANDLE hThread = nullptr;
    unsigned nId = 0;
    bool bOpen = false;
    std::function<void()> fn;

    static unsigned __stdcall Entry(void* pArg)
    {
        static_cast<System*>(pArg)->fn();
        return 0;
    }
};

GateThread::GateThread() = default;
GateThread::GateThread(GateThread&&) noexcept = default;
GateThread& GateThread::operator=(GateThread&&) noexcept = default;

GateThread::~GateThread() { End(); }

bool GateThread::Start(std::function<void()> fn, bool bHeld)
{
    // One thread per object: a second Start fails until End or Detach has cleared the block.
    if (m_pSystem)
        return false;
    auto system = std::make_unique<System>();
    system->fn = std::move(fn);
    // bOpen tells End whether the thread is still held and Open whether ResumeThread is still
    // owed.
    system->bOpen = !bHeld;
    const uintptr_t h =
        ::_beginthreadex(nullptr, 0, &System::Entry, system.get(), bHeld ? CREATE_SUSPENDED : 0, &system->nId);
    // On failure the block, and the function with it, is freed when `system` goes out of scope.
    if (h == 0)
        return false;
    system->hThread = reinterpret_cast<HANDLE>(h);
    m_pSystem = std::move(system);
    return true;
}

void GateThread::Open()
{
    // Resumes at most once: a second Open, or one on a thread started open, does nothing.
    if (!m_pSystem || m_pSystem->bOpen)
        return;
    m_pSystem->bOpen = true;
    ::ResumeThread(m_pSystem->hThread);
}

void GateThread::End()
{
    if (!m_pSystem || IsCurrent())
        return;
    // A thread that was never resumed has run no code at all, so ending it leaves nothing half done.
    if (!m_pSystem->bOpen)
        ::TerminateThread(m_pSystem->hThread, 0);
    ::WaitForSingleObject(m_pSystem->hThread, INFINITE);
    ::CloseHandle(m_pSystem->hThread);
    m_pSystem.reset();
}

void GateThread::Detach()
{
    if (!m_pSystem)
        return;
    ::CloseHandle(m_pSystem->hThread);
    // A thread the system has not ended yet may still read its function.
    (void)m_pSystem.release();
}

bool GateThread::IsStarted() const { return m_pSystem != nullptr; }

bool GateThread::IsCurrent() const { return m_pSystem && m_pSystem->nId == ::GetCurrentThreadId(); }

}  // namespace platform::win
