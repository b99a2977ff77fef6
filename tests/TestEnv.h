// setenv and unsetenv for the tests on Windows, whose C runtime has _putenv_s instead: it changes the
// runtime's copy and the process's environment both, so the code under test and the programs a test
// starts see the change.
#pragma once
#ifdef _WIN32
#include <stdlib.h>

inline int setenv(const char* pszName, const char* pszValue, int bOverwrite)
{
    if (!bOverwrite && ::getenv(pszName))
        return 0;
    return ::_putenv_s(pszName, pszValue) == 0 ? 0 : -1;
}

// An empty value removes the entry.
inline int unsetenv(const char* pszName) { return ::_putenv_s(pszName, "") == 0 ? 0 : -1; }
#endif
