// Injected failures of file-system steps, for tests: a test that runs as root is not bound by
// permissions, so a read-only folder or file is played by a hook instead. Each step below asks the
// hook first; when it answers true the step fails as a denied one (errno EACCES) and changes nothing.
//
//   FileStep::CreateIn     a new entry in the folder `path` (a temporary file beside a file)
//   FileStep::RemoveFrom   removing an entry of the folder `path` (a file, an empty folder)
//   FileStep::OpenToWrite  opening the existing file `path` for writing in place
//
// Folder paths are native, without a trailing '/'. Without a hook (the driver) every step runs.
#pragma once
#include <functional>
#include <string>

namespace platform {

enum class FileStep { CreateIn, RemoveFrom, OpenToWrite };

using FileStepHook = std::function<bool(FileStep step, const std::string& path)>;
// An empty hook removes it.
void SetFileStepHook(FileStepHook hook);
// True, with errno EACCES, when the hook denies the step.
bool FileStepDenied(FileStep step, const std::string& path);

// The hook for the life of a scope.
class ScopedFileStepHook {
public:
    explicit ScopedFileStepHook(FileStepHook hook) { SetFileStepHook(std::move(hook)); }
    ~ScopedFileStepHook() { SetFileStepHook({}); }
    ScopedFileStepHook(const ScopedFileStepHook&) = delete;
    ScopedFileStepHook& operator=(const ScopedFileStepHook&) = delete;
};

}  // namespace platform
