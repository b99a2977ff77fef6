// printf-style formatting into std::string, and the one checked formatter for format texts that come
// from data files (the message-text file, chip data).
//
//   platform::Format("%s = %d", name, n)        fixed formats written in the code; the compiler checks them
//   platform::FormatChecked(text, "Code size %d over %d", size, flash)
//       `text` came from a data file: it is used when its conversions fit the arguments, otherwise the
//       caller's fixed format is used. Arguments are typed (integers, floating point, const char*,
//       std::string, pointers), so a wrong conversion in a data file can never read a missing or
//       mistyped argument. Extra arguments are ignored, as printf does; too few, %n, positional
//       conversions, wide conversions, or a string conversion for a number (or the reverse) count as
//       not fitting.
//
// Integer widths follow the 32-bit Windows build the data files were written for: no length and "l"
// take 32 bits, "hh" 8, "h" 16, "ll"/"I64" 64. Signed and unsigned arguments fit either kind of
// integer conversion, as they do in C.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

// MinGW's C++ library takes the C99 printf family (__USE_MINGW_ANSI_STDIO), which GCC checks as gnu_printf;
// its plain printf would be the Microsoft runtime's.
#ifdef _WIN32
#define HX_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(gnu_printf, fmtIndex, firstArg)))
#else
#define HX_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#endif

namespace platform {

std::string Format(const char* format, ...) HX_PRINTF_FORMAT(1, 2);
std::string FormatV(const char* format, va_list args);

// One argument of the checked formatter.
struct FormatArg {
    enum class Kind : unsigned char { Signed, Unsigned, Double, String, Pointer };
    Kind kind;
    long long i = 0;
    unsigned long long u = 0;
    double d = 0;
    std::string_view s;
    bool nullString = false;
    const void* p = nullptr;

    template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
    FormatArg(T v)
    {
        if constexpr (std::is_signed_v<T>) {
            kind = Kind::Signed;
            i = v;
            u = static_cast<unsigned long long>(static_cast<long long>(v));
        } else {
            kind = Kind::Unsigned;
            u = v;
            i = static_cast<long long>(u);
        }
    }
    template <class T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
    FormatArg(T v) : FormatArg(static_cast<std::underlying_type_t<T>>(v))
    {
    }
    template <class T, std::enable_if_t<std::is_floating_point_v<T>, int> = 0>
    FormatArg(T v) : kind(Kind::Double), d(static_cast<double>(v))
    {
    }
    FormatArg(const char* v) : kind(Kind::String), s(v ? std::string_view(v) : std::string_view()), nullString(!v) { }
    FormatArg(char* v) : FormatArg(static_cast<const char*>(v)) { }
    FormatArg(const std::string& v) : kind(Kind::String), s(v) { }
    FormatArg(std::string_view v) : kind(Kind::String), s(v) { }
    FormatArg(const void* v) : kind(Kind::Pointer), p(v) { }
    FormatArg(void* v) : kind(Kind::Pointer), p(v) { }
    FormatArg(std::nullptr_t) : kind(Kind::Pointer) { }
};

// Formats `format` with the arguments into `out`; false, with `out` untouched, when they do not fit.
bool FormatArgs(std::string& out, std::string_view format, const FormatArg* args, std::size_t count);

// True when the format's conversions fit arguments of these kinds (used to check data files).
bool FormatFits(std::string_view format, std::initializer_list<FormatArg::Kind> kinds);

// The conversions of a format as a short signature, one letter each: 'i' integer, 'f' floating,
// 's' string, 'p' pointer, '*' a width or precision taken from an argument; "?" when it is malformed
// or unsafe. "%d and %s" gives "is".
std::string FormatSignature(std::string_view format);

template <class... A>
bool TryFormat(std::string& out, std::string_view format, const A&... args)
{
    if constexpr (sizeof...(A) == 0) {
        return FormatArgs(out, format, nullptr, 0);
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return FormatArgs(out, format, list, sizeof...(A));
    }
}

template <class... A>
std::string FormatChecked(std::string_view text, const char* fixedFormat, const A&... args)
{
    std::string out;
    if (TryFormat(out, text, args...) || TryFormat(out, fixedFormat ? fixedFormat : "", args...))
        return out;
    return fixedFormat ? fixedFormat : "";
}

}  // namespace platform
