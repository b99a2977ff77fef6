#include "platform/runtime/GateThread.h"

#include <process.h>

#include <atomic>

#include "platform/ProcessEnd.h"
#include "platform/WinTypes.h"

namespace platform::win {

struct GateThread::System {
    HANDLE hThread = nullptr;
    std::atomic<DWORD> dwRunning{0};
    std::atomic<bool> bEnding{false};
    bool bOpen = false;
    std::function<void()> fn;

    static unsigned __stdcall Entry(void* pArg)
    {
        auto* self = static_cast<System*>(pArg);
        self->dwRunning = ::GetCurrentThreadId();
        if (!self->bEnding)
            self->fn();
        return 0;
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
    const uintptr_t h =
        ::_beginthreadex(nullptr, 0, &System::Entry, m_pSystem.get(), bHeld ? CREATE_SUSPENDED : 0, nullptr);
    if (h == 0) {
        m_pSystem.reset();
        return false;
    }
    m_pSystem->hThread = reinterpret_cast<HANDLE>(h);
    return true;
}

void GateThread::Open()
{
    if (!m_pSystem || m_pSystem->bOpen)
        return;
    m_pSystem->bOpen = true;
    ::ResumeThread(m_pSystem->hThread);
}

void GateThread::End()
{
    if (!m_pSystem || IsCurrent())
        return;
    if (!m_pSystem->bOpen) {
        // A thread that was never resumed has run no code at all, so ending it leaves nothing half
        // done; and while the library is unloaded it could neither start nor end.
        if (IsLibraryUnloading()) {
            ::TerminateThread(m_pSystem->hThread, 0);
        } else {
            m_pSystem->bEnding = true;
            ::ResumeThread(m_pSystem->hThread);
        }
    }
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

bool GateThread::IsCurrent() const { return m_pSystem && m_pSystem->dwRunning.load() == ::GetCurrentThreadId(); }

}  // namespace platform::win
