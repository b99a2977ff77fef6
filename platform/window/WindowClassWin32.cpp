#include "platform/window/WindowClass.h"

#include "platform/runtime/Utf16.h"

namespace platform::win {

HINSTANCE ThisModule()
{
    HMODULE hModule = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&ThisModule), &hModule);
    return hModule;
}

bool IsWindowOfThisThread(HWND hWnd) { return ::GetWindowThreadProcessId(hWnd, nullptr) == ::GetCurrentThreadId(); }

WindowClass::WindowClass(const wchar_t* pszName, WNDPROC pfnProcedure) : m_pszName(pszName), m_hInstance(ThisModule())
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = pfnProcedure;
    wc.hInstance = m_hInstance;
    wc.lpszClassName = m_pszName;
    m_bRegistered = ::RegisterClassExW(&wc) != 0;
    if (!m_bRegistered && ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS) {
        // Left by an earlier load of this library, perhaps at another address: its procedure is gone.
        ::UnregisterClassW(m_pszName, m_hInstance);
        m_bRegistered = ::RegisterClassExW(&wc) != 0;
    }
}

WindowClass::~WindowClass()
{
    if (m_bRegistered)
        ::UnregisterClassW(m_pszName, m_hInstance);
}

HWND WindowClass::Make(std::string_view title, bool bMessageOnly) const
{
    if (!m_bRegistered)
        return nullptr;
    // A tool window stays off the task bar should anybody show it.
    return ::CreateWindowExW(WS_EX_TOOLWINDOW, m_pszName, Widen(title).c_str(), WS_POPUP, 0, 0, 0, 0,
                             bMessageOnly ? HWND_MESSAGE : nullptr, nullptr, m_hInstance, nullptr);
}

}  // namespace platform::win
