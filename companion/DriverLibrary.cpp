/*
 * Loads the driver with dlopen and binds its two exports. A failed load leaves any library already
 * held, and its bindings, unchanged.
 */
#include "companion/DriverLibrary.h"

#include <dlfcn.h>

CDriverLibrary::~CDriverLibrary()
{
    if (m_hLibrary)
        ::dlclose(m_hLibrary);
}

bool CDriverLibrary::Load(const std::string& path, std::string& error)
{
    // An absolute path: the driver beside the program, never one found through the search path.
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* why = ::dlerror();
        error = why ? why : path + ": cannot be loaded";
        return false;
    }
    auto pfnInit = reinterpret_cast<PFN_InitOzmi>(::dlsym(h, "InitOzmi"));
    auto pfnMake = reinterpret_cast<PFN_MakeOzmi>(::dlsym(h, "MakeOzmi"));
    // Both exports must resolve; otherwise the new handle is closed so it does not stay loaded.
    if (!pfnInit || !pfnMake) {
        error = path + ": the exports InitOzmi and MakeOzmi are missing";
        ::dlclose(h);
        return false;
    }
    // An earlier library is closed only after the new one is fully bound.
    if (m_hLibrary)
        ::dlclose(m_hLibrary);
    m_hLibrary = h;
    m_pfnInitOzmi = pfnInit;
    m_pfnMakeOzmi = pfnMake;
    return true;
}
