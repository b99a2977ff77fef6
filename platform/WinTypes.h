// Fixed-width names the driver's code uses for its records and results. On Windows they are the
// system's own (<windows.h>: DWORD is unsigned long and LONG long there, both 32 bits); elsewhere they
// are defined here with the widths they have in the 32-bit Windows build (LONG and DWORD stay 32 bits
// on every build).
#pragma once

#ifdef _WIN32

#include <windows.h>

// <windows.h> maps each text-taking call to its ANSI or wide entry point with an object-like macro
// (MessageBox -> MessageBoxW). The platform layer offers calls of the same names in its own namespaces
// (platform::ui::MessageBox, platform::win::SendMessage, DebugOutput's OutputDebugString, the headless
// dialog's SetDlgItemText, ...) as the driver's code knew them, so those macros are dropped here, the
// one place the portable code takes <windows.h> from. Renaming our calls instead would spread through
// every subsystem; keeping the macros would rename our functions behind our back in some files but not
// others. The Windows backends call the system's entry points by their explicit wide names
// (MessageBoxW, SendMessageW, ...), which these macros never touched.
#undef DialogBoxParam
#undef FindWindow
#undef GetDlgItemText
#undef GetWindowText
#undef LoadCursorFromFile
#undef MessageBox
#undef OutputDebugString
#undef PostMessage
#undef RegisterWindowMessage
#undef SendMessage
#undef SendMessageTimeout
#undef SetDlgItemText
#undef SetWindowText
#undef TextOut

// Exports are named in the module-definition file the build makes for the driver.
#define HX_EXPORT extern "C"
#define HX_EXPORT_CPP

#else

#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using UCHAR = std::uint8_t;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Marks a function the driver library exports by name (C linkage, visible).
#define HX_EXPORT extern "C" __attribute__((visibility("default")))
// The same for a function with C++ linkage (the library's overloads).
#define HX_EXPORT_CPP __attribute__((visibility("default")))

#endif
