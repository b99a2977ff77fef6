// The version of Wine a Windows test runs under, "" on Windows itself: cases that Wine cannot carry
// say so by it.
#pragma once
#ifdef _WIN32
#include <windows.h>

#include <string>

inline std::string WineVersion()
{
    using Fn = const char*(CDECL*)();
    const Fn fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version")));
    return fn ? fn() : "";
}
#endif
