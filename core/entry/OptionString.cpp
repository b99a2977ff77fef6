/*
 * Reads and writes the option string. The parser first resets all three values to their defaults,
 * so a switch that is missing or has no number keeps its default. ScanDecimal reads the digits
 * itself and clamps the result instead of calling scanf.
 */
#include "core/entry/OptionString.h"

#include <cctype>
#include <climits>
#include <cstdio>

namespace {

// A decimal number as scanf's "%d" reads it: leading blanks, an optional sign, digits. Numbers beyond
// the range of an int are held at its ends.
bool ScanDecimal(std::string_view text, int& value)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
        return false;
    long long n = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        if (n <= INT_MAX)
            n = n * 10 + (text[i] - '0');
    if (negative)
        n = -n;
    value = static_cast<int>(n < INT_MIN ? INT_MIN : n > INT_MAX ? INT_MAX : n);
    return true;
}

}  // namespace

void ParseOptionString(std::string_view text, HostOptionValues& values)
{
    values.nOptPort = OPT_DEFAULT_PORT;
    values.nOptBaud = OPT_DEFAULT_BAUD;
    values.dwOptFlags = OPT_DEFAULT_FLAGS;
    // The i + 1 bound means a trailing '-' has no selector to read. For example, "-S2 -B9600" sets
    // the port to 2 and the baud to 9600, and the flags keep their default.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '-')
            continue;
        UINT* pTarget = nullptr;
        switch (text[i + 1]) {
        case 'S': pTarget = &values.nOptPort; break;
        case 'B': pTarget = &values.nOptBaud; break;
        case 'O': pTarget = &values.dwOptFlags; break;
        // This continue leaves the switch and moves the outer loop to the next character.
        default: continue;
        }
        int n = 0;
        // If no digits follow, as in "-S -B4", the value is left unchanged. A negative number is
        // converted to UINT by modular wrap.
        if (ScanDecimal(text.substr(i + 2), n))
            *pTarget = static_cast<UINT>(n);
    }
}

void WriteOptionString(char* pszBuffer, std::size_t nSize, const HostOptionValues& values)
{
    if (pszBuffer == nullptr || nSize == 0)
        return;
    // snprintf cuts the text to nSize and always zero-terminates it, since nSize is at least 1
    // here.
    std::snprintf(pszBuffer, nSize, "-S%d -B%d -O%d", static_cast<int>(values.nOptPort),
                  static_cast<int>(values.nOptBaud), static_cast<int>(values.dwOptFlags));
}
