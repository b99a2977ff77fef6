// A driver of the least kind for hxhost's Windows tests: it takes the IDE's window and message at
// connect and talks to the window as the driver does, a send from a thread of its own and a post; at
// disconnect it shows a message box in the dialog journal (HALVORIN_UI_LOG) as the headless driver
// does; item 8 of the features takes four seconds, so that a test can end hxhost while it waits in the
// driver.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

HWND g_hIde = nullptr;
UINT g_nMessage = 0;

void JournalLine(const char* line)
{
    if (const char* path = std::getenv("HALVORIN_UI_LOG")) {
        if (FILE* f = std::fopen(path, "a")) {
            std::fprintf(f, "%s\n", line);
            std::fclose(f);
        }
    }
}

void Text(const char* text) { ::SendMessageW(g_hIde, g_nMessage, 12, reinterpret_cast<LPARAM>(text)); }

}  // namespace

extern "C" __declspec(dllexport) std::uint32_t AG_Init(std::uint16_t nCode, void* vp)
{
    switch (nCode) {
    case 0x030A: g_hIde = static_cast<HWND>(vp); return 0;
    case 0x0311: g_nMessage = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(vp)); return 0;
    case 0x0100: {
        std::thread worker([] { Text("connected from a thread of the driver\n"); });
        worker.join();
        ::PostMessageW(g_hIde, g_nMessage, 5, 0);
        return 0;
    }
    case 0x040C:
        JournalLine("box \"Hxworks\" \"Target stopped\" -> 1");
        Text("disconnected\n");
        return 0;
    case 0x0208: ::Sleep(4000); return 8;
    default: return 0;
    }
}
