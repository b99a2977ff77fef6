// lcd-editor: plays the maker's LCD editor. It makes the window "LCD Editor", opens the driver's seven
// segments when told the link number, and records every message with what the segment it names held
// at that moment. It can end the driver's run without end by writing 1 into the break segment.
//
//   lcd-editor [LCD-FILE]
//
// Settings (environment):
//   HALVORIN_LCD_EDITOR_LOG          the record, one line per event (appended):
//                                      start <LCD-FILE>        at start-up ("-" without one)
//                                      window <number %x>      the window is up
//                                      link <n> <segments opened>
//                                      file|chip|project|pattern|owner <wParam> <text>
//                                      ram <wParam> <256 bytes as hex>
//                                      debug-start | debug-stop | break | close
//                                      show <SW code> | zorder top|bottom|topmost|notopmost | foreground
//                                      unlinked <message %x> <wParam>   a data message before any link
//                                      message <%x> <wParam>           anything else
//   HALVORIN_LCD_EDITOR_BREAK_AFTER  N: write 1 into the break segment when the Nth LCD RAM arrives
// WM_APP + 1 (sent or posted by a test) writes 1 into the break segment at once; WM_APP + 2 does
// nothing and is not recorded: a test sends it to know that everything sent before was handled.
// It ends on WM_CLOSE, SIGTERM, SIGINT, or when its window's registration is removed (the test's
// folder went away).
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/window/PublishedWindow.h"
#include "sim/lcd-editor/Editor.h"

namespace {

platform::win::PublishedWindow* g_pWindow = nullptr;

void OnSignal(int)
{
    if (g_pWindow)
        g_pWindow->Quit();
}

}  // namespace

int main(int argc, char** argv)
{
    using lcdeditor::Editor;
    Editor editor([] {
        if (g_pWindow)
            g_pWindow->Quit();
    });
    editor.Log(std::string("start ") + (argc > 1 ? argv[1] : "-"));
    // The platform hands window placement over as messages: the SW_ code, the insert-after handle.
    platform::win::PublishedWindow window("LCD Editor", [&editor](HWND, std::uint32_t uMsg, WPARAM wParam, LPARAM) {
        const std::string w = std::to_string(static_cast<long long>(wParam));
        switch (uMsg) {
        case WM_SHOWWINDOW: editor.Log("show " + w); return LRESULT{0};
        case WM_WINDOWPOSCHANGED:
            editor.Log("zorder " + Editor::ZOrder(static_cast<std::intptr_t>(wParam)));
            return LRESULT{0};
        case WM_ACTIVATEAPP: editor.Log("foreground"); return LRESULT{0};
        default: return static_cast<LRESULT>(editor.Handle(uMsg, wParam));
        }
    });
    if (!window.IsPublished()) {
        editor.Log("error: no window");
        return 1;
    }
    g_pWindow = &window;
    struct sigaction sa { };
    sa.sa_handler = &OnSignal;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    char number[16];
    std::snprintf(number, sizeof number, "%x", window.Number());
    editor.Log(std::string("window ") + number);
    window.Serve();
    g_pWindow = nullptr;
    return 0;
}
