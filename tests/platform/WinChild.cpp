// The other process of the Windows platform tests.
//   hx_win_child argv OUT ARGS...        writes ARGS as the system splits its command line into OUT,
//                                        one argument a line in hexadecimal UTF-8
//   hx_win_child window TITLE PARENT     publishes a window TITLE: "HxTestPing" (wParam n) answers
//                                        n + 1 and posts "HxTestPong" (2n) to the window PARENT;
//                                        WM_CLOSE ends the program
#include <cstdio>
#include <string>
#include <thread>

#include "platform/WinTypes.h"
#include "platform/runtime/Utf16.h"
#include "platform/window/PublishedWindow.h"
#include "platform/window/Window.h"
// After <windows.h>:
#include <shellapi.h>

namespace {

std::string Hex(const std::string& text)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 0xF];
    }
    return out;
}

int WriteArguments(int argc, wchar_t** argv)
{
    const std::wstring out = argv[2];
    const std::wstring part = out + L".part";
    FILE* f = _wfopen(part.c_str(), L"wb");
    if (!f)
        return 1;
    for (int i = 3; i < argc; ++i)
        std::fprintf(f, "%s\n", Hex(platform::win::Narrow(argv[i])).c_str());
    std::fclose(f);
    // Whole or not at all for the test that waits for it.
    return ::MoveFileExW(part.c_str(), out.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}

int ServeWindow(const std::string& title, const std::string& parent)
{
    const std::uint32_t uPing = platform::win::RegisterWindowMessage("HxTestPing");
    const std::uint32_t uPong = platform::win::RegisterWindowMessage("HxTestPong");
    platform::win::PublishedWindow* self = nullptr;
    platform::win::PublishedWindow window(title, [&](HWND, std::uint32_t uMsg, WPARAM wParam, LPARAM) -> LRESULT {
        if (uMsg == uPing) {
            platform::win::PostMessage(platform::win::FindWindow(parent.c_str()), uPong, wParam * 2, 0);
            return static_cast<LRESULT>(wParam + 1);
        }
        if (uMsg == WM_CLOSE)
            self->Quit();
        return 0;
    });
    self = &window;
    if (!window.IsPublished())
        return 1;
    // A test that died leaves no window behind for long.
    std::thread([&window] {
        ::Sleep(120'000);
        window.Quit();
    }).detach();
    window.Serve();
    return 0;
}

}  // namespace

int main()
{
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (!argv || argc < 3)
        return 2;
    const std::wstring mode = argv[1];
    int rc = 2;
    if (mode == L"argv")
        rc = WriteArguments(argc, argv);
    else if (mode == L"window" && argc == 4)
        rc = ServeWindow(platform::win::Narrow(argv[2]), platform::win::Narrow(argv[3]));
    ::LocalFree(argv);
    return rc;
}
