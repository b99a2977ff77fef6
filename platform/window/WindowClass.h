// Windows only, internal to platform/: a window class of this module, and the hidden windows made of
// it. The windows the platform layer makes stand behind handles the IDE and other programs use, so they
// are real windows; none of them is ever shown.
//
//   static WindowClass s_Class(L"Name", &Procedure);   registered on first use (a function-local static)
//   s_Class.Make(title, bMessageOnly)                   a hidden top-level window of the class, which
//                                                       FindWindowW finds by title; or a message-only
//                                                       window, which nothing enumerates; null when the
//                                                       system cannot make it
//
// A library's window classes outlive the library on the system's side, so the class is unregistered
// when the module unloads, and a class of the same name that an earlier load of the module left
// behind is replaced.
#pragma once
#ifdef _WIN32
#include <string_view>

#include "platform/WinTypes.h"

namespace platform::win {

class WindowClass {
public:
    WindowClass(const wchar_t* pszName, WNDPROC pfnProcedure);
    ~WindowClass();
    WindowClass(const WindowClass&) = delete;
    WindowClass& operator=(const WindowClass&) = delete;

    bool IsRegistered() const { return m_bRegistered; }
    HWND Make(std::string_view title, bool bMessageOnly) const;

private:
    const wchar_t* m_pszName;
    HINSTANCE m_hInstance;
    bool m_bRegistered = false;
};

// The module (program or library) this code was linked into.
HINSTANCE ThisModule();

// True when the calling thread made `hWnd`: only that thread may destroy it.
bool IsWindowOfThisThread(HWND hWnd);

}  // namespace platform::win
#endif
