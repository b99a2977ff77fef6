// Window and module handles, window messages and rectangles as the driver's code and the programs that
// load it see them. Self-contained on purpose: a program that loads the driver (the IDE) includes this
// header to make windows the driver can send to, and shares nothing else with it.
//
// A window handle is the address of a window object (HWND__ below). Whoever creates the window owns
// the object and keeps it alive while its handle is in use:
//   - synchronous delivery (SendMessage) calls pfnWndProc on the sending thread, so a window procedure
//     that may receive from several threads must be thread-safe;
//   - queued delivery (PostMessage) calls pfnPost, which queues the message for the owner's own loop;
//     windows without pfnPost get the platform's queue (platform/window/Window.h).
// dwSignature holds HX_WINDOW_SIGNATURE for as long as the window lives; destroying a window clears it.
//
// Module (instance) handles are opaque; on this platform they are the handle the module was loaded with.
//
// On Windows all of these are the system's own (<windows.h>, through platform/WinTypes.h): real
// windows, the system's messages and numbers.
#pragma once

#ifdef _WIN32

#include "platform/WinTypes.h"

#else

#include <cstdint>

struct HWND__;
struct HINSTANCE__;
using HWND = HWND__*;
using HINSTANCE = HINSTANCE__*;

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using WNDPROC = LRESULT (*)(HWND hWnd, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam);
using WNDPOSTPROC = void (*)(HWND hWnd, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam);

inline constexpr std::uint32_t HX_WINDOW_SIGNATURE = 0x4E57'5848u;  // "HXWN"

struct HWND__ {
    std::uint32_t dwSignature;
    WNDPROC pfnWndProc;
    WNDPOSTPROC pfnPost;
    const char* pszTitle;
    void* pUserData;
};

struct RECT {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};
static_assert(sizeof(RECT) == 16);

// Message numbers below this are the system's; the range from WM_USER is free for private messages,
// and RegisterWindowMessage hands out numbers from 0xC000.
inline constexpr std::uint32_t WM_ACTIVATE = 0x0006;
inline constexpr std::uint32_t WM_ENABLE = 0x000A;  // wParam 1 enabled, 0 disabled
inline constexpr std::uint32_t WM_CLOSE = 0x0010;
inline constexpr std::uint32_t WM_SHOWWINDOW = 0x0018;
inline constexpr std::uint32_t WM_ACTIVATEAPP = 0x001C;
inline constexpr std::uint32_t WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr std::uint32_t WM_USER = 0x0400;
inline constexpr std::uint32_t WM_APP = 0x8000;

// WM_ACTIVATE's wParam.
inline constexpr WPARAM WA_INACTIVE = 0;
inline constexpr WPARAM WA_ACTIVE = 1;
inline constexpr WPARAM WA_CLICKACTIVE = 2;

#endif
