/*
 * Sends each StartProgram call to the installed hook, if any, and otherwise to the system's start.
 * The hook lives in a static guarded by its own mutex.
 */
#include "platform/proc/StartProgram.h"

#include <mutex>

namespace platform::proc {

namespace {

std::mutex& HookMutex()
{
    static std::mutex mutex;
    return mutex;
}

StartHook& Hook()
{
    static StartHook hook;
    return hook;
}

}  // namespace

void SetStartHook(StartHook hook)
{
    std::lock_guard lock(HookMutex());
    Hook() = std::move(hook);
}

bool StartProgram(const std::string& program, const std::vector<std::string>& args)
{
    {
        std::unique_lock lock(HookMutex());
        // The hook is copied under the lock and then called unlocked, so a hook may replace itself
        // or run long without blocking other calls.
        if (StartHook hook = Hook()) {
            lock.unlock();
            return hook(program, args);
        }
    }
    return detail::StartProgramSystem(program, args);
}

}  // namespace platform::proc
