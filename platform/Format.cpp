/*
 * Two printf-style formatters. FormatV and Format hand a C va_list to vsnprintf. FormatArgs
 * instead checks each conversion against a typed FormatArg list: ParseSpec reads one conversion,
 * TakeLayout draws any '*' width or precision from an ArgCursor, Fits matches the next argument's
 * kind, and AppendConversion rebuilds a printf spec with a 64-bit length so the value passed
 * matches it. FormatSignature and FormatFits run the same parser to describe or test a format
 * without producing text.
 */
#include "platform/Format.h"

#include <cstdio>
#include <vector>

namespace platform {

std::string FormatV(const char* format, va_list args)
{
    // A null format gives an empty string.
    if (!format)
        return {};
    char small[512];
    va_list copy;
    // The first vsnprintf consumes a copy, leaving args usable for the second pass.
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return {};
    // Most messages fit the 512-byte buffer; a 600-character result gives n = 600, so a 601-byte
    // string takes the text plus terminator and is cut back to 600.
    if (static_cast<std::size_t>(n) < sizeof small)
        return std::string(small, static_cast<std::size_t>(n));
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string out = FormatV(format, args);
    va_end(args);
    return out;
}

namespace {

// Literal is "%%"; Bad stops formatting.
enum class Conv { Literal, Int, UInt, Char, Double, String, Pointer, Bad };

// A width or precision of -1 means none, bits is the argument size from the length modifier, and
// conv stays Bad when the format ends mid-conversion.
struct Spec {
    std::string flags;
    bool widthStar = false;
    int width = -1;
    bool precisionStar = false;
    int precision = -1;
    int bits = 32;
    Conv conv = Conv::Bad;
    char letter = 0;
};

// Reads decimal digits at pos and advances past them; "%99999999d" gets width 100000.
int ReadNumber(std::string_view f, std::size_t& pos)
{
    long long v = 0;
    while (pos < f.size() && f[pos] >= '0' && f[pos] <= '9') {
        v = v * 10 + (f[pos++] - '0');
        if (v > 100000)
            v = 100000;  // widths beyond this are nonsense in a message; keep the output bounded
    }
    return static_cast<int>(v);
}

// Parses the conversion that starts after the '%' at f[pos]; pos ends after it.
Spec ParseSpec(std::string_view f, std::size_t& pos)
{
    Spec s;
    if (pos < f.size() && f[pos] == '%') {
        ++pos;
        s.conv = Conv::Literal;
        return s;
    }
    // A leading '0' is read as a flag, so "%08x" has flags "0" and width 8.
    while (pos < f.size() && (f[pos] == '-' || f[pos] == '+' || f[pos] == ' ' || f[pos] == '#' || f[pos] == '0'))
        s.flags += f[pos++];
    if (pos < f.size() && f[pos] == '*') {
        s.widthStar = true;
        ++pos;
    } else if (pos < f.size() && f[pos] >= '1' && f[pos] <= '9') {
        s.width = ReadNumber(f, pos);
    }
    // Returns with conv still Bad, so FormatArgs rejects the format.
    if (pos < f.size() && f[pos] == '$')
        return s;  // positional arguments: not supported, not safe
    if (pos < f.size() && f[pos] == '.') {
        ++pos;
        if (pos < f.size() && f[pos] == '*') {
            s.precisionStar = true;
            ++pos;
        } else {
            s.precision = ReadNumber(f, pos);
        }
    }
    bool wide = false;
    // Two-letter forms are tested before single letters, so "hh" and "ll" are not read as 'h' and
    // 'l'.
    if (f.substr(pos, 3) == "I64") {
        s.bits = 64;
        pos += 3;
    } else if (f.substr(pos, 3) == "I32") {
        s.bits = 32;
        pos += 3;
    } else if (f.substr(pos, 2) == "hh") {
        s.bits = 8;
        pos += 2;
    } else if (f.substr(pos, 2) == "ll") {
        s.bits = 64;
        pos += 2;
    } else if (pos < f.size()) {
        switch (f[pos]) {
        case 'h':
            s.bits = 16;
            ++pos;
            break;
        // 'l' means 32 bits, the size of long on Windows, and marks %lc and %ls, which are
        // rejected below.
        case 'l':
            s.bits = 32;
            wide = true;
            ++pos;
            break;
        case 'q':
        case 'j':
        case 'z':
        case 't':
        case 'I':
            s.bits = 64;
            ++pos;
            break;
        // 'L' is skipped, and the value is still read as a double.
        case 'L': ++pos; break;
        default: break;
        }
    }
    // A format that ends right after the length leaves conv Bad.
    if (pos >= f.size())
        return s;
    s.letter = f[pos++];
    switch (s.letter) {
    case 'd':
    case 'i': s.conv = Conv::Int; break;
    case 'u':
    case 'o':
    case 'x':
    case 'X': s.conv = Conv::UInt; break;
    case 'c': s.conv = wide ? Conv::Bad : Conv::Char; break;
    case 's': s.conv = wide ? Conv::Bad : Conv::String; break;
    case 'p': s.conv = Conv::Pointer; break;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A': s.conv = Conv::Double; break;
    default: s.conv = Conv::Bad; break;  // %n, %S, %C and unknown letters
    }
    return s;
}

bool IsInteger(const FormatArg& a) { return a.kind == FormatArg::Kind::Signed || a.kind == FormatArg::Kind::Unsigned; }

// Integer conversions, %c among them, accept either integer kind; every other conversion needs its
// exact kind.
bool Fits(Conv c, FormatArg::Kind k)
{
    switch (c) {
    case Conv::Int:
    case Conv::UInt:
    case Conv::Char: return k == FormatArg::Kind::Signed || k == FormatArg::Kind::Unsigned;
    case Conv::Double: return k == FormatArg::Kind::Double;
    case Conv::String: return k == FormatArg::Kind::String;
    case Conv::Pointer: return k == FormatArg::Kind::Pointer;
    default: return false;
    }
}

// Measures with a null buffer, then writes into space grown by one for snprintf's terminator and
// trims it; a zero-length result appends nothing.
void AppendPrintf(std::string& out, const std::string& spec, auto value)
{
    int n = std::snprintf(nullptr, 0, spec.c_str(), value);
    if (n <= 0)
        return;
    std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(n) + 1);
    std::snprintf(out.data() + at, static_cast<std::size_t>(n) + 1, spec.c_str(), value);
    out.resize(at + static_cast<std::size_t>(n));
}

// The arguments in their order: every conversion and every '*' takes the next one.
class ArgCursor {
public:
    ArgCursor(const FormatArg* args, std::size_t count) : m_args(args), m_count(count) { }
    // Null once the arguments run out, which every caller treats as failure.
    const FormatArg* Take() { return m_next < m_count ? &m_args[m_next++] : nullptr; }

private:
    const FormatArg* m_args;
    std::size_t m_count;
    std::size_t m_next = 0;
};

// Flags, width and precision of one conversion, with a '*' resolved.
struct Layout {
    std::string flags;
    int width = -1;
    int precision = -1;
};

// The layout of a conversion, its '*' width and precision taken from the arguments: a negative width
// aligns left, a negative precision is none. False when such an argument is missing or no integer.
bool TakeLayout(const Spec& s, ArgCursor& args, Layout& layout)
{
    layout = {s.flags, s.width, s.precision};
    if (s.widthStar) {
        const FormatArg* a = args.Take();
        if (!a || !IsInteger(*a))
            return false;
        // The value is cut to int first; holding it in long long lets w = -w work even for
        // INT_MIN. For example, -5 gives the flag '-' and width 5.
        long long w = static_cast<int>(a->i);
        if (w < 0) {
            layout.flags += '-';
            w = -w;
        }
        layout.width = static_cast<int>(w > 100000 ? 100000 : w);
    }
    if (s.precisionStar) {
        const FormatArg* a = args.Take();
        if (!a || !IsInteger(*a))
            return false;
        int p = static_cast<int>(a->i);
        // A negative precision means none: -3 becomes -1.
        layout.precision = p < 0 ? -1 : (p > 100000 ? 100000 : p);
    }
    return true;
}

// "%", the flags, the width and the precision: the printf conversion up to its length and letter.
std::string PrintfPrefix(const Layout& layout)
{
    // Flags "-", width 5 and precision 2 give "%-5.2".
    std::string spec = "%" + layout.flags;
    if (layout.width >= 0)
        spec += std::to_string(layout.width);
    if (layout.precision >= 0)
        spec += "." + std::to_string(layout.precision);
    return spec;
}

// An integer argument as the conversion's length reads it (int is 32 bits, as on Windows).
long long SignedOfWidth(unsigned long long raw, int bits)
{
    // Raw 0xFF is -1 with bits 8 but 255 with bits 16.
    if (bits == 8)
        return static_cast<signed char>(raw);
    if (bits == 16)
        return static_cast<short>(raw);
    if (bits == 32)
        return static_cast<int>(raw);
    return static_cast<long long>(raw);
}

// One conversion of an argument that fits it, appended to out; false for a conversion it cannot make.
bool AppendConversion(std::string& out, const Spec& s, const std::string& spec, const FormatArg& a)
{
    switch (s.conv) {
    // Every signed conversion is printed with lld, so %d and %i give the same text.
    case Conv::Int: AppendPrintf(out, spec + "lld", SignedOfWidth(a.u, s.bits)); return true;
    case Conv::UInt: {
        unsigned long long v = a.u;
        // %hx of 0x12345 is masked to 0x2345; the letter keeps u, o, x or X.
        if (s.bits < 64)
            v &= (1ULL << s.bits) - 1;
        AppendPrintf(out, spec + "ll" + s.letter, v);
        return true;
    }
    // Only the low byte is printed, read as unsigned.
    case Conv::Char: AppendPrintf(out, spec + "c", static_cast<int>(static_cast<unsigned char>(a.u))); return true;
    // No length is added, so %Lf is printed from a double.
    case Conv::Double: AppendPrintf(out, spec + s.letter, a.d); return true;
    case Conv::String: {
        // A null string prints as "(null)"; the copy gives snprintf a terminated string.
        std::string text = a.nullString ? std::string("(null)") : std::string(a.s);
        AppendPrintf(out, spec + "s", text.c_str());
        return true;
    }
    case Conv::Pointer: AppendPrintf(out, spec + "p", a.p); return true;
    default: return false;
    }
}

}  // namespace

bool FormatArgs(std::string& out, std::string_view f, const FormatArg* args, std::size_t count)
{
    // Built in a local string, so out is left untouched when the format fails.
    std::string result;
    result.reserve(f.size() + 16);
    ArgCursor cursor(args, count);
    for (std::size_t pos = 0; pos < f.size();) {
        char ch = f[pos++];
        if (ch != '%') {
            result += ch;
            continue;
        }
        Spec s = ParseSpec(f, pos);
        if (s.conv == Conv::Literal) {
            result += '%';
            continue;
        }
        Layout layout;
        // The '*' arguments are taken before the value, in printf's order.
        if (s.conv == Conv::Bad || !TakeLayout(s, cursor, layout))
            return false;
        const FormatArg* a = cursor.Take();
        if (!a || !Fits(s.conv, a->kind) || !AppendConversion(result, s, PrintfPrefix(layout), *a))
            return false;
    }
    // Arguments left over after the last conversion do not cause a failure.
    out = std::move(result);
    return true;
}

// "%-*.*f %s %%" gives "**fs"; a single Bad conversion makes the whole signature "?".
std::string FormatSignature(std::string_view f)
{
    std::string sig;
    for (std::size_t pos = 0; pos < f.size();) {
        if (f[pos++] != '%')
            continue;
        Spec s = ParseSpec(f, pos);
        switch (s.conv) {
        case Conv::Literal: continue;
        case Conv::Bad: return "?";
        default: break;
        }
        if (s.widthStar)
            sig += '*';
        if (s.precisionStar)
            sig += '*';
        switch (s.conv) {
        case Conv::Int:
        case Conv::UInt:
        case Conv::Char: sig += 'i'; break;
        case Conv::Double: sig += 'f'; break;
        case Conv::String: sig += 's'; break;
        case Conv::Pointer: sig += 'p'; break;
        default: return "?";
        }
    }
    return sig;
}

// Builds a zero or empty argument of each listed kind and runs FormatArgs, discarding the text;
// true when FormatArgs accepts the format with those arguments.
bool FormatFits(std::string_view format, std::initializer_list<FormatArg::Kind> kinds)
{
    std::vector<FormatArg> args;
    args.reserve(kinds.size());
    for (FormatArg::Kind k : kinds) {
        switch (k) {
        case FormatArg::Kind::Signed: args.emplace_back(0); break;
        case FormatArg::Kind::Unsigned: args.emplace_back(0u); break;
        case FormatArg::Kind::Double: args.emplace_back(0.0); break;
        case FormatArg::Kind::String: args.emplace_back(""); break;
        case FormatArg::Kind::Pointer: args.emplace_back(static_cast<const void*>(nullptr)); break;
        }
    }
    std::string out;
    return FormatArgs(out, format, args.data(), args.size());
}

}  // namespace platform
