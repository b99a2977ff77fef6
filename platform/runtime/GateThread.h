// The system thread behind WinThread: it runs one function, either at once or once a gate opens.
//
//   Start(fn, bHeld)   makes the thread; a held one waits at its gate and runs nothing, not even the
//                      system's start of a thread, until Open
//   Open()             lets a held thread run fn
//   End()              a thread still held ends without running fn; then waits for the thread's end
//   Detach()           lets the thread go unwaited (the process is ending and the system ends it)
//
// On Windows a held thread is one the system made suspended. While the library is unloaded
// (platform/ProcessEnd.h) one that never ran is ended without running at all: a thread's start and
// exit take the loader's lock, which the unload holds while the library's objects are torn down.
#pragma once
#include <functional>
#include <memory>

namespace platform::win {

class GateThread {
public:
    GateThread();
    ~GateThread();
    GateThread(GateThread&&) noexcept;
    GateThread& operator=(GateThread&&) noexcept;

    // False when the system cannot make the thread, or this object has one.
    bool Start(std::function<void()> fn, bool bHeld);
    void Open();
    void End();
    void Detach();
    bool IsStarted() const;
    // True on the thread itself.
    bool IsCurrent() const;

    struct System;

private:
    std::unique_ptr<System> m_pSystem;
};

}  // namespace platform::win
