/*
 * Holds the single process-wide file-step hook behind a mutex, and lets file operations ask it
 * whether to fail.
 */
#include "platform/FileFault.h"

#include <cerrno>
#include <mutex>

namespace platform {

namespace {

std::mutex& HookMutex()
{
    static std::mutex mutex;
    return mutex;
}

FileStepHook& Hook()
{
    static FileStepHook hook;
    return hook;
}

}  // namespace

void SetFileStepHook(FileStepHook hook)
{
    std::lock_guard lock(HookMutex());
    Hook() = std::move(hook);
}

bool FileStepDenied(FileStep step, const std::string& path)
{
    FileStepHook hook;
    {
        std::lock_guard lock(HookMutex());
        if (!Hook())
            return false;
        // The hook is copied and then called outside the lock, so it may take its time or replace
        // the hook itself without deadlock.
        hook = Hook();
    }
    if (!hook(step, path))
        return false;
    // errno is changed only when the step is denied.
    errno = EACCES;
    return true;
}

}  // namespace platform
