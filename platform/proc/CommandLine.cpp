#include "platform/proc/CommandLine.h"

#include <algorithm>

namespace platform::proc {

namespace {

bool NeedsQuotes(const std::string& arg) { return arg.empty() || arg.find_first_of(" \t\n\v\"") != std::string::npos; }

}  // namespace

std::string QuoteArgument(const std::string& arg)
{
    if (!NeedsQuotes(arg))
        return arg;
    std::string out = "\"";
    std::size_t nBackslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++nBackslashes;
            continue;
        }
        // Backslashes count as escapes only before a quote: there they are doubled, and one more
        // escapes the quote itself.
        out.append(c == '"' ? 2 * nBackslashes + 1 : nBackslashes, '\\');
        nBackslashes = 0;
        out += c;
    }
    // Doubled before the closing quote, which must stay a closing quote.
    out.append(2 * nBackslashes, '\\');
    out += '"';
    return out;
}

bool BuildCommandLine(const std::string& program, const std::vector<std::string>& args, std::string& out)
{
    const auto hasNul = [](const std::string& s) { return s.find('\0') != std::string::npos; };
    if (program.empty() || program.find('"') != std::string::npos || hasNul(program) ||
        std::any_of(args.begin(), args.end(), hasNul))
        return false;
    std::string line = "\"" + program + "\"";
    for (const std::string& arg : args)
        line += " " + QuoteArgument(arg);
    out = std::move(line);
    return true;
}

}  // namespace platform::proc
