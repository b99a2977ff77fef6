/*
 * Implements module handles and loaded libraries with the Windows loader. When a load fails, the
 * error code is turned into the system's message text for the caller.
 */
#include "platform/runtime/Module.h"

#include "platform/Path.h"
#include "platform/runtime/Utf16.h"

namespace platform::win {
namespace {

std::string SystemMessage(DWORD code)
{
    wchar_t* pText = nullptr;
    const DWORD n =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<LPWSTR>(&pText), 0, nullptr);
    // FormatMessageW allocated the buffer itself, so LocalFree releases it once the text has been
    // converted to UTF-8.
    std::string text = n ? Narrow(std::wstring_view(pText, n)) : std::string();
    ::LocalFree(pText);
    // System messages end with a line break, which is stripped here. A code with no message gives
    // empty text and falls back to its number, so code 1234 yields "error 1234".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text.empty() ? "error " + std::to_string(code) : text;
}

}  // namespace

HINSTANCE GetModuleHandleOf(const void* address)
{
    HMODULE hModule = nullptr;
    // UNCHANGED_REFCOUNT leaves the module's load count alone. The handle therefore needs no
    // freeing, but it stays valid only while the module stays loaded.
    if (!address ||
        !::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(address), &hModule))
        return nullptr;
    return hModule;
}

bool LoadedModule::Load(const std::string& path, std::string* pError)
{
    Unload();
    // The library's own folder first for what it depends on, not the current folder.
    // The altered search applies only to a path written with backslashes.
    m_hModule = ::LoadLibraryExW(Widen(ToSystemPath(path)).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!m_hModule && pError)
        *pError = path + ": " + SystemMessage(::GetLastError());
    return m_hModule != nullptr;
}

void LoadedModule::Unload()
{
    if (m_hModule)
        ::FreeLibrary(static_cast<HMODULE>(m_hModule));
    m_hModule = nullptr;
}

void* LoadedModule::Symbol(const char* name) const
{
    if (!m_hModule || !name)
        return nullptr;
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(m_hModule), name));
}

}  // namespace platform::win
