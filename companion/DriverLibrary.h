// CDriverLibrary: the driver library the companion loads from its own folder, bound to the two exports
// it calls. The library stays loaded until this object goes, which unloads it (the driver's global
// objects are destroyed then, as when a program ends).
#pragma once
#include <string>

#include "companion/CallMivoDllApp.h"

class CDriverLibrary : public IDriverExports {
public:
    CDriverLibrary() = default;
    ~CDriverLibrary() override;
    CDriverLibrary(const CDriverLibrary&) = delete;
    CDriverLibrary& operator=(const CDriverLibrary&) = delete;

    // False, with the loader's reason, when the library or one of the exports is missing.
    bool Load(const std::string& path, std::string& error);

    int InitOzmi(const InitOzmiBlock* pBlock) override { return m_pfnInitOzmi(pBlock); }
    int MakeOzmi(char* pszText) override { return m_pfnMakeOzmi(pszText); }

private:
    void* m_hLibrary = nullptr;
    PFN_InitOzmi m_pfnInitOzmi = nullptr;
    PFN_MakeOzmi m_pfnMakeOzmi = nullptr;
};
