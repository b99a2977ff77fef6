/*
 * Maps module handles and loaded libraries onto dladdr, dlopen, dlsym and dlclose.
 */
#include "platform/runtime/Module.h"

#include <dlfcn.h>

namespace platform::win {

HINSTANCE GetModuleHandleOf(const void* address)
{
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0)
        return nullptr;
    // The base address of the object holding the address serves as its handle, as it does on
    // Windows.
    return static_cast<HINSTANCE>(info.dli_fbase);
}

bool LoadedModule::Load(const std::string& path, std::string* pError)
{
    Unload();
    // RTLD_NOW resolves every symbol at load time, so a missing one fails here rather than at a
    // later call.
    m_hModule = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_hModule && pError) {
        const char* why = ::dlerror();
        *pError = why ? why : path + ": cannot be loaded";
    }
    return m_hModule != nullptr;
}

void LoadedModule::Unload()
{
    if (m_hModule)
        ::dlclose(m_hModule);
    m_hModule = nullptr;
}

void* LoadedModule::Symbol(const char* name) const { return m_hModule && name ? ::dlsym(m_hModule, name) : nullptr; }

}  // namespace platform::win
