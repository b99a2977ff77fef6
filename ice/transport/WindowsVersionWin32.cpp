/*
 * Classifies the running Windows from GetVersionExA results, read through a replaceable source,
 * into the WINOS kinds, and chooses ASPI only for 98 and ME.
 */
#include "ice/transport/WindowsVersion.h"

// The sizes passed as dwOSVersionInfoSize must be the Win32 ANSI record sizes.
static_assert(sizeof(OSVERSIONINFOEXA) == 156);
static_assert(sizeof(OSVERSIONINFOA) == 148);

BOOL CWindowsVersionSource::GetVersionEx(OSVERSIONINFOA* pInfo) { return ::GetVersionExA(pInfo); }

int IceLibGetOsKind(CWindowsVersionSource& source)
{
    OSVERSIONINFOEXA info{};
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
    // The extended record begins with the plain record's fields, so one buffer serves both
    // requests.
    auto* pInfo = reinterpret_cast<OSVERSIONINFOA*>(&info);
    if (!source.GetVersionEx(pInfo)) {
        // Cleared so that nothing the failed call wrote is read after the plain request.
        info = OSVERSIONINFOEXA{};
        info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        if (!source.GetVersionEx(pInfo))
            return WINOS_OTHER;
    }
    const DWORD dwMajor = info.dwMajorVersion;
    const DWORD dwMinor = info.dwMinorVersion;
    // Known pairs are 9x 4.10 and 4.90 and NT 5.0, 5.1 and 6.0; any other pair, such as NT 6.1,
    // gives WINOS_OTHER.
    if (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && dwMajor == 4) {
        if (dwMinor == 10)
            return WINOS_98;
        if (dwMinor == 90)
            return WINOS_ME;
    } else if (info.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        if (dwMajor == 5 && dwMinor == 0)
            return WINOS_2000;
        if (dwMajor == 5 && dwMinor == 1)
            return WINOS_XP;
        if (dwMajor == 6 && dwMinor == 0)
            return WINOS_VISTA;
    }
    return WINOS_OTHER;
}

int IceLibGetOsKind()
{
    CWindowsVersionSource source;
    return IceLibGetOsKind(source);
}

bool IceLibUsesAspi(int nOsKind) { return nOsKind == WINOS_98 || nOsKind == WINOS_ME; }
