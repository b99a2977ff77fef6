/*
 * Finds the file of a loaded module on Windows: GetModulePath maps an address to the module that
 * holds it, and both functions read the name through ModuleFileName, which returns UTF-8.
 */
#include "platform/ModulePath.h"

#include "platform/WinTypes.h"
#include "platform/runtime/Utf16.h"

namespace platform {
namespace {

// The module's file; the buffer grows until the whole path fits (long paths are not cut).
std::string ModuleFileName(HMODULE hModule)
{
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(hModule, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0)
            return {};
        // GetModuleFileNameW returns the full buffer size when it cut the path, so only a smaller
        // count means the whole path fits.
        if (n < buf.size())
            return win::Narrow(std::wstring_view(buf.data(), n));
        if (buf.size() >= 32768)
            return {};
        buf.resize(buf.size() * 2);
    }
}

}  // namespace

std::string GetExecutablePath() { return ModuleFileName(nullptr); }

std::string GetModulePath(const void* address)
{
    HMODULE hModule = nullptr;
    // UNCHANGED_REFCOUNT leaves the module's load count alone, so no FreeLibrary follows.
    if (!address ||
        !::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(address), &hModule))
        return {};
    return ModuleFileName(hModule);
}

}  // namespace platform
