#include "companion/DriverLibrary.h"

// Bound by the system's loader when the program starts ("Halvorin.dll" beside it, through the driver's
// import library).
extern "C" __declspec(dllimport) int InitOzmi(const InitOzmiBlock* pBlock);
extern "C" __declspec(dllimport) int MakeOzmi(char* pszOut);

bool CDriverLibrary::Load(const std::string& path, std::string& error)
{
    m_pfnInitOzmi = &::InitOzmi;
    m_pfnMakeOzmi = &::MakeOzmi;
    return true;
}
