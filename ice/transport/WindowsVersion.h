// Which Windows the driver runs on, as the storage path needs to know it: ASPI on Windows 98 and ME,
// the storage pass-through everywhere else.
#pragma once
#ifdef _WIN32
#include "platform/WinTypes.h"

enum WindowsOsKind : int {
    WINOS_OTHER = 0,
    WINOS_98 = 1,
    WINOS_2000 = 2,
    WINOS_ME = 3,
    WINOS_XP = 4,
    WINOS_VISTA = 5,
};

// GetVersionExA behind a seam, so that tests can play any version.
class CWindowsVersionSource {
public:
    virtual ~CWindowsVersionSource() = default;
    // pInfo->dwOSVersionInfoSize is set by the caller (the extended or the plain record's size).
    virtual BOOL GetVersionEx(OSVERSIONINFOA* pInfo);
};

// The kind of the running system: the extended record asked first, then the plain one; WINOS_OTHER
// when both fail or the version is none of the known ones.
int IceLibGetOsKind(CWindowsVersionSource& source);
int IceLibGetOsKind();
bool IceLibUsesAspi(int nOsKind);
#endif
