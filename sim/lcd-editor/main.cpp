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
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/shm/SharedSegment.h"
#include "platform/win/PublishedWindow.h"

namespace {

#ifdef _WIN32
// Inherited by nothing it starts; lines end as written.
constexpr int kLogFlags = O_WRONLY | O_CREAT | O_APPEND | O_NOINHERIT | O_BINARY;
#else
constexpr int kLogFlags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
#endif

constexpr std::uint32_t kLink = WM_USER + 8;
constexpr std::uint32_t kBreakNow = WM_APP + 1;
constexpr std::uint32_t kSync = WM_APP + 2;
constexpr std::size_t kSegmentBytes = 260;

const char* const kSegmentNames[7] = {
    "shareLCDFileName_%d", "shareChipInfo_%d",   "shareRPlaneRameData_%d", "shareProjectPath_%d",
    "sharePatDir_%d",      "shareMivoHandle_%d", "shareBreakPoint_%d",
};
enum { kFile, kChip, kRam, kProject, kPattern, kOwner, kBreak };

platform::win::PublishedWindow* g_pWindow = nullptr;

void OnSignal(int)
{
    if (g_pWindow)
        g_pWindow->Quit();
}

class Editor {
public:
    Editor()
    {
        const char* log = std::getenv("HALVORIN_LCD_EDITOR_LOG");
        if (log && *log)
            m_fdLog = ::open(log, kLogFlags, 0600);
        if (const char* n = std::getenv("HALVORIN_LCD_EDITOR_BREAK_AFTER"))
            m_nBreakAfter = std::atoi(n);
    }
    ~Editor()
    {
        if (m_fdLog >= 0)
            ::close(m_fdLog);
    }

    void Log(const std::string& line)
    {
        if (m_fdLog < 0)
            return;
        const std::string text = line + "\n";
        [[maybe_unused]] const ssize_t n = ::write(m_fdLog, text.data(), text.size());
    }

    LRESULT Handle(std::uint32_t uMsg, WPARAM wParam)
    {
        const std::string w = std::to_string(static_cast<long long>(wParam));
        switch (uMsg) {
        case kLink: Link(static_cast<int>(static_cast<std::uint32_t>(wParam))); return 1;
        case WM_USER + 1: Log("debug-start"); return 0;
        case WM_USER + 2: Log("debug-stop"); return 0;
        case WM_USER + 3: Ram(w); return 0;
        case WM_USER + 4: return Text("file", kFile, w, uMsg, wParam);
        case WM_USER + 5: return Text("chip", kChip, w, uMsg, wParam);
        case WM_USER + 6: return Text("project", kProject, w, uMsg, wParam);
        case WM_USER + 9: return Text("owner", kOwner, w, uMsg, wParam);
        case WM_USER + 10: return Text("pattern", kPattern, w, uMsg, wParam);
        case kBreakNow: Break(); return 1;
        case kSync: return 1;
        case WM_SHOWWINDOW: Log("show " + w); return 0;
        case WM_WINDOWPOSCHANGED: Log("zorder " + ZOrder(static_cast<std::intptr_t>(wParam))); return 0;
        case WM_ACTIVATEAPP: Log("foreground"); return 0;
        case WM_CLOSE:
            Log("close");
            if (g_pWindow)
                g_pWindow->Quit();
            return 0;
        default: {
            char text[64];
            std::snprintf(text, sizeof text, "message %x %s", uMsg, w.c_str());
            Log(text);
            return 0;
        }
        }
    }

private:
    static std::string ZOrder(std::intptr_t after)
    {
        switch (after) {
        case 0: return "top";
        case 1: return "bottom";
        case -1: return "topmost";
        case -2: return "notopmost";
        default: return std::to_string(after);
        }
    }

    // Opens (never makes) the segments of link n; a new link number replaces the old segments.
    void Link(int n)
    {
        int opened = 0;
        for (int i = 0; i < 7; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, kSegmentNames[i], n);
            m_Segments[i].Close();
            opened += m_Segments[i].Open(name, kSegmentBytes) ? 1 : 0;
        }
        m_bLinked = true;
        Log("link " + std::to_string(n) + " " + std::to_string(opened));
    }

    // The segment's data as its length field gives it, at most 256 bytes.
    std::string Data(int seg)
    {
        const auto* p = static_cast<const unsigned char*>(m_Segments[seg].Data());
        if (!p)
            return "(not open)";
        const std::int32_t length =
            static_cast<std::int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
        const std::size_t n = length < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(length), 256);
        return std::string(reinterpret_cast<const char*>(p + 4), n);
    }

    LRESULT Text(const char* what, int seg, const std::string& w, std::uint32_t uMsg, WPARAM wParam)
    {
        if (!m_bLinked) {
            char text[64];
            std::snprintf(text, sizeof text, "unlinked %x %s", uMsg, w.c_str());
            Log(text);
            return 0;
        }
        Log(std::string(what) + " " + w + " " + Data(seg));
        return 1;
    }

    void Ram(const std::string& w)
    {
        if (!m_bLinked) {
            Log("unlinked 403 " + w);
            return;
        }
        const auto* p = static_cast<const unsigned char*>(m_Segments[kRam].Data());
        std::string hex;
        for (int i = 0; p && i < 256; ++i) {
            char b[4];
            std::snprintf(b, sizeof b, "%02X", p[4 + i]);
            hex += b;
        }
        Log("ram " + w + " " + (p ? hex : std::string("(not open)")));
        if (m_nBreakAfter > 0 && ++m_nRams == m_nBreakAfter)
            Break();
    }

    void Break()
    {
        if (auto* p = static_cast<unsigned char*>(m_Segments[kBreak].Data())) {
            p[4] = 1;
            Log("break");
        }
    }

    int m_fdLog = -1;
    int m_nBreakAfter = 0;
    int m_nRams = 0;
    bool m_bLinked = false;
    platform::shm::Segment m_Segments[7];
};

}  // namespace

int main(int argc, char** argv)
{
    Editor editor;
    editor.Log(std::string("start ") + (argc > 1 ? argv[1] : "-"));
    platform::win::PublishedWindow window("LCD Editor", [&editor](HWND, std::uint32_t uMsg, WPARAM wParam, LPARAM) {
        return editor.Handle(uMsg, wParam);
    });
    if (!window.IsPublished()) {
        editor.Log("error: no window");
        return 1;
    }
    g_pWindow = &window;
#ifdef _WIN32
    // The runtime calls these on a thread of its own (a console's Ctrl+C); Quit allows that.
    std::signal(SIGTERM, &OnSignal);
    std::signal(SIGINT, &OnSignal);
#else
    struct sigaction sa { };
    sa.sa_handler = &OnSignal;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
#endif
    char number[16];
    std::snprintf(number, sizeof number, "%x", window.Number());
    editor.Log(std::string("window ") + number);
    window.Serve();
    g_pWindow = nullptr;
    return 0;
}
