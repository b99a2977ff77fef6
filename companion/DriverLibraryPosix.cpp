#include "companion/DriverLibrary.h"

bool CDriverLibrary::Load(const std::string& path, std::string& error)
{
    // An absolute path: the driver beside the program, never one found through the search path.
    platform::win::LoadedModule module;
    if (!module.Load(path, &error))
        return false;
    auto pfnInit = module.Entry<PFN_InitOzmi>("InitOzmi");
    auto pfnMake = module.Entry<PFN_MakeOzmi>("MakeOzmi");
    if (!pfnInit || !pfnMake) {
        error = path + ": the exports InitOzmi and MakeOzmi are missing";
        return false;
    }
    m_Module = std::move(module);
    m_pfnInitOzmi = pfnInit;
    m_pfnMakeOzmi = pfnMake;
    return true;
}
