/*
 * Tests QuoteArgument on single arguments, then checks BuildCommandLine by a round trip: the line
 * built from a program path and AwkwardArguments is split by SplitLikeWindows and must give back
 * the path and every argument unchanged. The last test checks that an empty program path, a quote
 * in it or an embedded NUL anywhere is refused, with the output string left as it was.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/AwkwardArguments.h"
#include "platform/proc/CommandLine.h"

using platform::proc::BuildCommandLine;
using platform::proc::QuoteArgument;

namespace {

// The system's splitting of a command line (CommandLineToArgvW): the first word up to the next quote
// or blank, the rest with backslash escapes before quotes.
std::vector<std::string> SplitLikeWindows(const std::string& line)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    std::string word;
    // The program name takes no escapes: if quoted it runs to the next quote, a missing closing
    // quote taking the rest of the line; otherwise it runs up to the first blank or tab.
    if (i < line.size() && line[i] == '"') {
        const std::size_t end = line.find('"', 1);
        word = line.substr(1, end - 1);
        i = end == std::string::npos ? line.size() : end + 1;
    } else {
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            word += line[i++];
    }
    words.push_back(word);
    for (;;) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i == line.size())
            return words;
        word.clear();
        bool bQuoted = false;
        while (i < line.size() && (bQuoted || (line[i] != ' ' && line[i] != '\t'))) {
            std::size_t n = 0;
            while (i < line.size() && line[i] == '\\')
                ++n, ++i;
            if (i < line.size() && line[i] == '"') {
                // Backslashes count as escapes only before a quote: each pair gives one backslash,
                // an odd one left over makes the quote literal, and an even count opens or closes
                // quoting, so three backslashes then a quote give one backslash and a quote.
                word.append(n / 2, '\\');
                if (n % 2)
                    word += '"';
                else
                    bQuoted = !bQuoted;
                ++i;
            } else {
                word.append(n, '\\');
                // A blank outside quotes ends the word and is left for the skip at the top of the
                // loop, so an empty quoted pair still yields an empty word.
                if (i < line.size() && (bQuoted || (line[i] != ' ' && line[i] != '\t')))
                    word += line[i++];
            }
        }
        words.push_back(word);
    }
}

}  // namespace

TEST(CommandLine, QuotesOnlyWhatNeedsIt)
{
    const struct {
        std::string arg;
        std::string quoted;
    } cases[] = {
        {"plain", "plain"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"back\\slash", "back\\slash"},
        {"\"", "\"\\\"\""},
        {"trailing space\\", "\"trailing space\\\\\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"& calc", "\"& calc\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuoteArgument(c.arg), c.quoted) << c.arg;
}

TEST(CommandLine, EveryArgumentComesBackAsGiven)
{
    const std::vector<std::string> args = hxtest::AwkwardArguments();
    std::string line;
    ASSERT_TRUE(BuildCommandLine("C:\\Program Files\\Maker\\Pindle.exe", args, line));
    std::vector<std::string> expected = {"C:\\Program Files\\Maker\\Pindle.exe"};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(SplitLikeWindows(line), expected) << line;
}

TEST(CommandLine, RefusesWhatNoQuotingCarries)
{
    std::string line = "unchanged";
    EXPECT_FALSE(BuildCommandLine("", {}, line));
    EXPECT_FALSE(BuildCommandLine("C:\\a\"b.exe", {}, line));
    EXPECT_FALSE(BuildCommandLine(std::string("C:\\a\0b.exe", 10), {}, line));
    EXPECT_FALSE(BuildCommandLine("C:\\a.exe", {"ok", std::string("x\0y", 3)}, line));
    EXPECT_EQ(line, "unchanged");
}
