/*
 * Receives the link's window messages, opens the seven shared segments named by a link number, and
 * appends one record line per event to the log file named in the environment. Handle dispatches on
 * the message number. A link message calls Link, which reopens every segment. Data messages go
 * through Text or Ram, which read a segment only once a link has been seen. Break requests write
 * into the break segment. m_bLinked, m_Segments and the RAM counter are shared state, so a data
 * message that arrives before any link is recorded as unlinked rather than read.
 */
#include "sim/lcd-editor/Editor.h"

#include <algorithm>
#include <cstdlib>

namespace lcdeditor {

namespace {

// A 4-byte length field followed by 256 data bytes, which is the layout Data, Ram and Break read.
constexpr std::size_t kSegmentBytes = 260;

// Each printf pattern takes the link number; link 5 gives "shareChipInfo_5" for the entry at
// kChip.
const char* const kSegmentNames[7] = {
    "shareLCDFileName_%d", "shareChipInfo_%d",   "shareRPlaneRameData_%d", "shareProjectPath_%d",
    "sharePatDir_%d",      "shareMivoHandle_%d", "shareBreakPoint_%d",
};
// Indexes both kSegmentNames and m_Segments, so its order must match the name table.
enum { kFile, kChip, kRam, kProject, kPattern, kOwner, kBreak };

}  // namespace

Editor::Editor(std::function<void()> quit) : m_quit(std::move(quit))
{
    // The result stays null when the setting is unset or the file cannot be opened, and Log then
    // writes nothing.
    m_pLog = OpenAppending("HALVORIN_LCD_EDITOR_LOG");
    // atoi gives 0 for text that is not a number, which leaves the count-based break off because
    // Ram requires a value above 0.
    if (std::string n; Setting("HALVORIN_LCD_EDITOR_BREAK_AFTER", n))
        m_nBreakAfter = std::atoi(n.c_str());
}

Editor::~Editor()
{
    if (m_pLog)
        std::fclose(m_pLog);
}

void Editor::Log(const std::string& line)
{
    if (!m_pLog)
        return;
    // One write per line, so that a reader never sees half of one.
    const std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), m_pLog);
    // Flushing after every line lets another process read the record while the editor runs.
    std::fflush(m_pLog);
}

std::intptr_t Editor::Handle(std::uint32_t uMsg, std::uintptr_t wParam)
{
    // wParam is rendered as signed, so an all-ones value is recorded as -1.
    const std::string w = std::to_string(static_cast<long long>(static_cast<std::intptr_t>(wParam)));
    switch (uMsg) {
    // wParam is cut to 32 bits before becoming an int, so 0xFFFFFFFF gives link -1.
    case kLink: Link(static_cast<int>(static_cast<std::uint32_t>(wParam))); return 1;
    case kWmUser + 1: Log("debug-start"); return 0;
    case kWmUser + 2: Log("debug-stop"); return 0;
    case kWmUser + 3: Ram(w); return 0;
    case kWmUser + 4: return Text("file", kFile, w, uMsg);
    case kWmUser + 5: return Text("chip", kChip, w, uMsg);
    case kWmUser + 6: return Text("project", kProject, w, uMsg);
    case kWmUser + 9: return Text("owner", kOwner, w, uMsg);
    case kWmUser + 10: return Text("pattern", kPattern, w, uMsg);
    case kBreakNow: Break(); return 1;
    case kSync: return 1;
    case kWmClose:
        Log("close");
        // Only ends the message loop; the Editor stays usable for later Log calls.
        m_quit();
        return 0;
    default: {
        char text[64];
        // snprintf cuts the text at 63 characters.
        std::snprintf(text, sizeof text, "message %x %s", uMsg, w.c_str());
        Log(text);
        return 0;
    }
    }
}

std::string Editor::ZOrder(std::intptr_t after)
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
void Editor::Link(int n)
{
    int opened = 0;
    // Each segment is closed before it is reopened, so a failed open leaves it closed instead of
    // still holding the previous link's mapping. The link counts as made even when none opens,
    // e.g. "link 3 0".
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
std::string Editor::Data(int seg)
{
    const auto* p = static_cast<const unsigned char*>(m_Segments[seg].Data());
    if (!p)
        return "(not open)";
    // Little-endian, with p[3] widened so the shift by 24 stays unsigned. Bytes 05 00 00 00 give
    // 5; FF FF FF FF give -1, which yields 0 bytes; 1000 is capped at 256.
    const std::int32_t length =
        static_cast<std::int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
    const std::size_t n = length < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(length), 256);
    return std::string(reinterpret_cast<const char*>(p + 4), n);
}

std::intptr_t Editor::Text(const char* what, int seg, const std::string& w, std::uint32_t uMsg)
{
    // E.g. message kWmUser+4 with wParam 12 is recorded as "unlinked 404 12" and answered with 0
    // instead of 1.
    if (!m_bLinked) {
        char text[64];
        std::snprintf(text, sizeof text, "unlinked %x %s", uMsg, w.c_str());
        Log(text);
        return 0;
    }
    Log(std::string(what) + " " + w + " " + Data(seg));
    return 1;
}

void Editor::Ram(const std::string& w)
{
    if (!m_bLinked) {
        // 403 is kWmUser+3 in hex, written here to match Text's format.
        Log("unlinked 403 " + w);
        return;
    }
    const auto* p = static_cast<const unsigned char*>(m_Segments[kRam].Data());
    std::string hex;
    // Dumps all 256 data bytes whatever the length field says, giving 512 hex digits; the loop is
    // skipped when the segment is not open.
    for (int i = 0; p && i < 256; ++i) {
        char b[4];
        std::snprintf(b, sizeof b, "%02X", p[4 + i]);
        hex += b;
    }
    Log("ram " + w + " " + (p ? hex : std::string("(not open)")));
    // Counts only RAM messages that arrive while linked, and only when a limit is set. With N=3
    // the break fires once, on the third message.
    if (m_nBreakAfter > 0 && ++m_nRams == m_nBreakAfter)
        Break();
}

void Editor::Break()
{
    if (auto* p = static_cast<unsigned char*>(m_Segments[kBreak].Data())) {
        // Byte 4 is the first data byte after the length field. Without an open break segment,
        // nothing is written or logged.
        p[4] = 1;
        Log("break");
    }
}

}  // namespace lcdeditor
