// The lock is the existence of a named mutex: the holder made it and keeps its handle, and the system
// removes it when the last handle closes, the holder's process ending included. Unlike ownership of a
// mutex, this is tied to no thread, so the thread that lets go need not be the one that took it.
#include "platform/shm/NamedLock.h"

#include "platform/WinTypes.h"
#include "platform/runtime/Utf16.h"
#include "platform/shm/SharedSegment.h"

namespace platform::shm {

std::string NamedLock::ObjectName(std::string_view base)
{
    return "Global\\" + shm::ObjectName("halvorin-" + std::string(base));
}

NamedLock::Result NamedLock::Acquire(std::string_view base)
{
    Release();
    m_strError.clear();
    const std::wstring name = win::Widen(ObjectName(base));
    HANDLE h = ::CreateMutexW(nullptr, FALSE, name.c_str());
    const DWORD err = ::GetLastError();
    if (!h) {
        // Made by another user, whose mutex we may not open: held all the same. A name we may not
        // make at all is no holder's.
        if (err == ERROR_ACCESS_DENIED && Probe(base) == State::Held)
            return Result::Held;
        m_strError = "it cannot be made: " + SystemErrorText(err);
        return Result::Failed;
    }
    if (err == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(h);
        return Result::Held;
    }
    m_hMutex = h;
    return Result::Acquired;
}

void NamedLock::Release()
{
    if (!m_hMutex)
        return;
    ::CloseHandle(m_hMutex);
    m_hMutex = nullptr;
}

bool NamedLock::IsHeld() const { return m_hMutex != nullptr; }

NamedLock::State NamedLock::Probe(std::string_view base)
{
    const std::wstring name = win::Widen(ObjectName(base));
    HANDLE h = ::OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
    if (h) {
        ::CloseHandle(h);
        return State::Held;
    }
    const DWORD err = ::GetLastError();
    return err == ERROR_FILE_NOT_FOUND ? State::Free : err == ERROR_ACCESS_DENIED ? State::Held : State::Unknown;
}

}  // namespace platform::shm
