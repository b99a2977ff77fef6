// lcd-editor on Windows: plays the maker's LCD editor with a window of the system titled "LCD Editor",
// which the driver finds by its title and reaches with SendMessage and PostMessage; it opens the
// driver's named file mappings when told the link number. Usage, settings, the record's lines and the
// test messages are those of mainPosix.cpp, but for the window's placement, recorded as the system
// reports it once the window is up:
//   show <1|0>                        WM_SHOWWINDOW: shown or hidden (the system gives no SW_ code)
//   zorder top|bottom|topmost|notopmost   a z-order change asked for (WM_WINDOWPOSCHANGING)
//   foreground                        the program became the active one (WM_ACTIVATEAPP)
// It ends on WM_CLOSE and on the console's Ctrl+C, Ctrl+Break or close.
#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "sim/lcd-editor/Editor.h"
#include "sim/lcd-editor/WideText.h"

namespace {

using lcdeditor::Editor;

const wchar_t kClassName[] = L"HxLcdEditorStandIn";
DWORD g_dwMainThread = 0;
Editor* g_pEditor = nullptr;
bool g_bUp = false;  // the start-up's own placement is not recorded

BOOL WINAPI OnConsoleEvent(DWORD)
{
    ::PostThreadMessageW(g_dwMainThread, WM_QUIT, 0, 0);
    return TRUE;
}

bool Placement(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_SHOWWINDOW: g_pEditor->Log("show " + std::to_string(wParam ? 1 : 0)); return true;
    case WM_WINDOWPOSCHANGING: {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (!(pos->flags & SWP_NOZORDER))
            g_pEditor->Log("zorder " + Editor::ZOrder(reinterpret_cast<std::intptr_t>(pos->hwndInsertAfter)));
        return true;
    }
    case WM_ACTIVATEAPP:
        if (wParam)
            g_pEditor->Log("foreground");
        return true;
    default: return false;
    }
}

LRESULT CALLBACK Procedure(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (g_pEditor && g_bUp && Placement(hWnd, uMsg, wParam, lParam))
        return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
    if (g_pEditor && (uMsg == WM_CLOSE || uMsg >= WM_USER))
        return static_cast<LRESULT>(g_pEditor->Handle(uMsg, wParam));
    if (uMsg == WM_DESTROY)
        ::PostQuitMessage(0);
    return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

// The LCD file the driver starts the editor with, "-" without one.
std::string FirstArgument()
{
    int n = 0;
    wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    const std::string first = args && n > 1 ? lcdeditor::Utf8Of(args[1]) : "-";
    if (args)
        ::LocalFree(args);
    return first;
}

}  // namespace

int main()
{
    g_dwMainThread = ::GetCurrentThreadId();
    HWND hWnd = nullptr;
    Editor editor([&hWnd] {
        g_bUp = false;
        if (hWnd)
            ::DestroyWindow(hWnd);
    });
    g_pEditor = &editor;
    editor.Log("start " + FirstArgument());

    const HINSTANCE hInstance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Procedure;
    wc.hInstance = hInstance;
    wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kClassName;
    ::RegisterClassExW(&wc);
    hWnd = ::CreateWindowExW(0, kClassName, L"LCD Editor", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 480, 240,
                             nullptr, nullptr, hInstance, nullptr);
    if (!hWnd) {
        editor.Log("error: no window");
        g_pEditor = nullptr;
        return 1;
    }
    ::ShowWindow(hWnd, SW_SHOWNORMAL);
    ::SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
    char number[16];
    std::snprintf(number, sizeof number, "%x", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(hWnd)));
    editor.Log(std::string("window ") + number);
    g_bUp = true;

    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    g_bUp = false;
    if (::IsWindow(hWnd))
        ::DestroyWindow(hWnd);
    ::SetConsoleCtrlHandler(&OnConsoleEvent, FALSE);
    g_pEditor = nullptr;
    return 0;
}
