// CDriverLibrary: the driver library the companion loads from its own folder, bound to the two exports
// it calls. The library stays loaded until this object goes, which unloads it (the driver's global
// objects are destroyed then, as when a program ends). On Windows the program imports the two from
// "Halvorin.dll" instead, which the system loads from the program's folder before the program starts.
#pragma once
#include <string>

#include "companion/CallMivoDllApp.h"
#include "platform/runtime/Module.h"

class CDriverLibrary : public IDriverExports {
public:
    CDriverLibrary() = default;
    CDriverLibrary(const CDriverLibrary&) = delete;
    CDriverLibrary& operator=(const CDriverLibrary&) = delete;

    // False, with the loader's reason, when the library or one of the exports is missing.
    bool Load(const std::string& path, std::string& error);

    int InitOzmi(const InitOzmiBlock* pBlock) override { return m_pfnInitOzmi(pBlock); }
    int MakeOzmi(char* pszText) override { return m_pfnMakeOzmi(pszText); }

private:
    platform::win::LoadedModule m_Module;
    PFN_InitOzmi m_pfnInitOzmi = nullptr;
    PFN_MakeOzmi m_pfnMakeOzmi = nullptr;
};
