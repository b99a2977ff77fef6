#include "companion/BoxEcho.h"

#include <cstdlib>

std::string BoxEchoLine(const std::string& journalLine)
{
    if (journalLine.rfind("box ", 0) != 0)
        return {};
    const std::string rest = journalLine.substr(4);
    const std::size_t arrow = rest.rfind(" -> ");
    const std::size_t quote = arrow == std::string::npos ? arrow : rest.rfind('"', arrow);
    if (quote == std::string::npos)
        return "box: " + rest;
    static const char* const names[] = {"ok", "cancel", "abort", "retry", "ignore", "yes", "no"};
    const std::string number = rest.substr(arrow + 4);
    char* end = nullptr;
    const long n = std::strtol(number.c_str(), &end, 10);
    const bool bNamed = !number.empty() && *end == '\0' && n >= 1 && n <= 7;
    return "box: " + rest.substr(0, quote + 1) + " -> " + (bNamed ? names[n - 1] : number);
}
