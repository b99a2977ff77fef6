/*
 * Reads a board profile made of "key = value" lines with # comments. Each line is applied to a
 * copy of the caller's Profile through a table of setters keyed by name. Keys not in the table are
 * tried as memory preloads of the form "code|nvr|xdata ADDR". Number, byte-list, flag, identity
 * and version helpers each check one value's syntax and range. Cross-field checks run after every
 * line has passed, and only then is the copy written back, so the caller's profile changes only
 * when the whole text is accepted.
 */
#include "sim/board/Profile.h"

#include <charconv>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <sys/stat.h>

namespace sim {
namespace {

// Strips spaces, tabs and CR from both ends; an all-blank string becomes empty.
std::string Trim(std::string s)
{
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

}  // namespace

bool ParseNumber(const std::string& s, std::uint32_t max, std::uint32_t& out)
{
    // Needs something after "0x", so "0x" alone is read as decimal and rejected.
    const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    const char* b = s.data() + (hex ? 2 : 0);
    const char* e = s.data() + s.size();
    // Parsed into 64 bits so an oversized value is compared with max rather than wrapped: "70000"
    // with max 0xFFFF fails, and "0x3FFE" gives 16382.
    std::uint64_t v = 0;
    auto r = std::from_chars(b, e, v, hex ? 16 : 10);
    if (r.ec != std::errc{} || r.ptr != e || b == e || v > max)
        return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

bool ParseHexBytes(const std::string& s, std::vector<std::uint8_t>& out)
{
    std::istringstream in(s);
    std::string tok;
    out.clear();
    // Tokens are whitespace-separated and one or two hex digits each: "1F 3" gives 1F 03, and
    // "100" fails. An empty list is refused.
    while (in >> tok) {
        unsigned v = 0;
        auto r = std::from_chars(tok.data(), tok.data() + tok.size(), v, 16);
        if (r.ec != std::errc{} || r.ptr != tok.data() + tok.size() || tok.size() > 2)
            return false;
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return !out.empty();
}

namespace {

template <std::size_t N>
bool FixedBytes(const std::string& s, std::array<std::uint8_t, N>& out)
{
    std::vector<std::uint8_t> v;
    // The list must hold exactly N bytes, so guard needs four and vbg two.
    if (!ParseHexBytes(s, v) || v.size() != N)
        return false;
    std::copy(v.begin(), v.end(), out.begin());
    return true;
}

bool Flag(const std::string& s, bool& out)
{
    // An unrecognised word leaves out untouched and reports false.
    if (s == "1" || s == "on" || s == "yes")
        return out = true, true;
    if (s == "0" || s == "off" || s == "no")
        return out = false, true;
    return false;
}

bool Identity(const std::string& s, std::string& out)
{
    // 1 to 20 printable ASCII characters, with no spaces.
    if (s.empty() || s.size() > 20)
        return false;
    for (char c : s)
        if (c < 0x21 || c > 0x7E)
            return false;
    out = s;
    return true;
}

// "3.b9": major and minor in hexadecimal.
bool Version(const std::string& s, Profile& p)
{
    const auto dot = s.find('.');
    if (dot == std::string::npos)
        return false;
    unsigned major = 0, minor = 0;
    auto r1 = std::from_chars(s.data(), s.data() + dot, major, 16);
    auto r2 = std::from_chars(s.data() + dot + 1, s.data() + s.size(), minor, 16);
    // Both halves must be consumed whole and fit a byte. "3.b9" sets 3 and 0xB9, while "3.",
    // "3.100" and "3b9" fail.
    if (r1.ec != std::errc{} || r1.ptr != s.data() + dot || r2.ec != std::errc{} || r2.ptr != s.data() + s.size() ||
        major > 0xFF || minor > 0xFF)
        return false;
    p.fwMajor = static_cast<std::uint8_t>(major);
    p.fwMinor = static_cast<std::uint8_t>(minor);
    return true;
}

using Setter = std::function<bool(const std::string&, Profile&)>;

// Binds a field and its upper bound into a setter, so each numeric key is one table entry.
Setter Num(std::uint32_t Profile::*field, std::uint32_t max)
{
    return [=](const std::string& v, Profile& p) { return ParseNumber(v, max, p.*field); };
}
Setter Bool(bool Profile::*field)
{
    return [=](const std::string& v, Profile& p) { return Flag(v, p.*field); };
}

const std::map<std::string, Setter>& Setters()
{
    // Built once on first use. Keys match exactly after trimming, and sizes accept 0x10000 while
    // addresses stop at 0xFFFF.
    static const std::map<std::string, Setter> kSetters = {
        {"identity", [](const std::string& v, Profile& p) { return Identity(v, p.identity); }},
        {"update_identity", [](const std::string& v, Profile& p) { return Identity(v, p.updateIdentity); }},
        {"update_mode", Bool(&Profile::startInUpdateMode)},
        {"chip_id", Num(&Profile::chipId, 0xFFFFFF)},
        {"info_size", Num(&Profile::infoSize, 0x10000)},
        {"flash_size", Num(&Profile::flashSize, 0x10000)},
        {"opt_saddr", Num(&Profile::optSaddr, 0xFFFF)},
        {"option_bytes", [](const std::string& v, Profile& p) { return ParseHexBytes(v, p.optionBytes); }},
        {"vbg", [](const std::string& v, Profile& p) { return FixedBytes(v, p.vbg); }},
        {"xram_saddr", Num(&Profile::xramSaddr, 0xFFFF)},
        {"xram_size", Num(&Profile::xramSize, 0x10000)},
        {"eraser_size", Num(&Profile::eraserSize, 0x10000)},
        {"lcd_addr", Num(&Profile::lcdAddr, 0xFFFF)},
        {"lcd_size", Num(&Profile::lcdSize, 0x10000)},
        {"fw_version", Version},
        {"guard", [](const std::string& v, Profile& p) { return FixedBytes(v, p.guard); }},
        {"echo", [](const std::string& v, Profile& p) { return FixedBytes(v, p.echo); }},
        {"steps_per_poll", Num(&Profile::stepsPerPoll, 100000000)},
        {"monitor_clobber", Bool(&Profile::monitorClobber)},
        {"strict_modes", Bool(&Profile::strictModes)},
        {"strict_flash", Bool(&Profile::strictFlash)},
    };
    return kSetters;
}

// "code 3FF0", "nvr 10", "xdata 400": preload lines.
bool PreloadKey(const std::string& key, const std::string& value, Profile& p, std::string& why)
{
    // The key splits into at most three words; a third word is an error.
    std::istringstream in(key);
    std::string space, addr, extra;
    in >> space >> addr >> extra;
    Preload pl{};
    if (space == "code")
        pl.space = Preload::Space::Code;
    else if (space == "nvr")
        pl.space = Preload::Space::Nvr;
    else if (space == "xdata")
        pl.space = Preload::Space::Xdata;
    else
        return why = "unknown key '" + key + "'", false;
    // The address is always hexadecimal and written without a prefix: "code 3FF0" gives 0x3FF0,
    // while "code 0x3FF0" fails.
    if (addr.empty() || !extra.empty() || !ParseNumber("0x" + addr, 0xFFFF, pl.address))
        return why = "preload needs one hexadecimal address", false;
    if (!ParseHexBytes(value, pl.bytes))
        return why = "preload needs hexadecimal bytes", false;
    // A preload may end exactly at 64 KB: 16 bytes at FFF0 pass, 17 do not.
    if (pl.address + pl.bytes.size() > 0x10000)
        return why = "preload runs past 64 KB", false;
    p.preloads.push_back(std::move(pl));
    return true;
}

}  // namespace

bool ParseProfile(const std::string& text, Profile& out, std::string& error)
{
    // Starts from the caller's values, so keys the text leaves unset keep them, and a failure
    // leaves out unchanged.
    Profile p = out;
    std::istringstream in(text);
    std::string line;
    for (std::size_t n = 1; std::getline(in, line); ++n) {
        // A # starts a comment anywhere on the line, so it cannot appear inside a value.
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        line = Trim(line);
        if (line.empty())
            continue;
        // Only the first = splits the line, so later ones stay in the value. A repeated key
        // overwrites the earlier value, while preload lines accumulate.
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            error = "line " + std::to_string(n) + ": expected 'key = value'";
            return false;
        }
        const std::string key = Trim(line.substr(0, eq));
        const std::string value = Trim(line.substr(eq + 1));
        std::string why;
        const auto& setters = Setters();
        if (auto it = setters.find(key); it != setters.end()) {
            if (!it->second(value, p))
                why = "bad value for '" + key + "'";
        } else {
            // Its return value is not needed, because a failure shows up as a non-empty why.
            PreloadKey(key, value, p, why);
        }
        if (!why.empty()) {
            error = "line " + std::to_string(n) + ": " + why;
            return false;
        }
    }
    // Checked after all lines, since keys may come in any order.
    if (p.flashSize == 0 || p.flashSize < 16 || p.infoSize < 3 || p.eraserSize == 0) {
        error = "flash_size must be at least 16, info_size at least 3, eraser_size above 0";
        return false;
    }
    for (const Preload& pl : p.preloads) {
        // NVR preloads are bounded by info_size, which may be set after them in the text.
        if (pl.space == Preload::Space::Nvr && pl.address + pl.bytes.size() > p.infoSize) {
            error = "nvr preload runs past info_size";
            return false;
        }
    }
    // The option bytes start at opt_saddr and must end by 0x10000.
    if (p.optSaddr + p.optionBytes.size() > 0x10000) {
        error = "option bytes run past 64 KB";
        return false;
    }
    out = std::move(p);
    return true;
}

bool ReadProfileFile(const std::string& path, Profile& out, std::string& error)
{
    struct stat st { };
    std::ifstream in(path, std::ios::binary);
    // A missing path, a non-regular file and an open error all give the same message.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !in) {
        error = path + ": cannot open";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!ParseProfile(text.str(), out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace sim
