// A lock named in the system, for a thing outside any one program (a board) that one holder at a time
// may own: whoever names it the same meets the same lock, whatever library file or folder it runs
// from. The holder is one NamedLock object: a second object, in the same process or another, is
// another holder. The system lets go of a holder's lock when its process ends, however it ends.
//
//   ObjectName           on Windows "Global\<prefix>halvorin-<base>", a mutex whose existence is the
//                        lock (one machine-wide namespace, so that IDEs of two sessions meet); elsewhere
//                        "/<prefix>halvorin-<uid>-<base>", a POSIX shared memory object locked with an
//                        open-file-description lock (this user's). The prefix is HALVORIN_SHM_PREFIX.
//   Acquire              takes the lock when nobody holds it; never waits. An object holds one lock
//                        at a time: what it held before is let go first
//   Probe                whether anyone holds it, without taking it (on Windows the probe holds the
//                        name for an instant: a holder that lets go just then and an Acquire of a third
//                        at that very moment may see it held)
#pragma once
#include <string>
#include <string_view>

namespace platform::shm {

class NamedLock {
public:
    enum class Result { Acquired, Held, Failed };
    enum class State { Free, Held, Unknown };

    NamedLock() = default;
    ~NamedLock() { Release(); }
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    static std::string ObjectName(std::string_view base);

    // Held: another holder has it. Failed: the system refused the lock; Error() says why.
    Result Acquire(std::string_view base);
    void Release();
    bool IsHeld() const;
    const std::string& Error() const { return m_strError; }

    static State Probe(std::string_view base);

private:
#ifdef _WIN32
    void* m_hMutex = nullptr;  // HANDLE
#else
    int m_fd = -1;
    std::string m_strName;
#endif
    std::string m_strError;
};

}  // namespace platform::shm
