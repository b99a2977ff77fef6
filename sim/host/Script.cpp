/*
 * Turns script text into commands of words and reads numeric arguments. ParseScript is a one-pass
 * scanner, JoinWords rebuilds a command for its result line, and ParseNumber checks and converts
 * argument words.
 */
#include "sim/host/Script.h"

#include <cctype>
#include <cstdint>

namespace sim {

std::vector<CommandWords> ParseScript(std::string_view text)
{
    std::vector<CommandWords> commands;
    CommandWords words;
    std::string word;
    bool inComment = false;
    // Only a non-empty word is kept, so runs of blanks never yield empty words.
    auto endWord = [&] {
        if (!word.empty())
            words.push_back(std::move(word));
        word.clear();
    };
    // The pending word is closed first. A command with no words (a blank line, ";;", or a line
    // holding only a comment) is dropped.
    auto endCommand = [&] {
        endWord();
        if (!words.empty())
            commands.push_back(std::move(words));
        words.clear();
    };
    for (char c : text) {
        if (c == '\n') {
            inComment = false;
            endCommand();
        } else if (inComment) {
            continue;
        } else if (c == '#') {
            inComment = true;
        } else if (c == ';') {
            endCommand();
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            endWord();
        } else {
            word += c;
        }
    }
    // Text that does not end in a newline still yields its last command: "bp add 0x15C; go\nregs"
    // gives {bp, add, 0x15C}, {go} and {regs}.
    endCommand();
    return commands;
}

std::string JoinWords(const CommandWords& words)
{
    std::string text;
    for (const std::string& w : words) {
        if (!text.empty())
            text += ' ';
        text += w;
    }
    return text;
}

bool ParseNumber(const std::string& word, std::uint32_t& value)
{
    int base = 10;
    std::size_t i = 0;
    // The prefix needs at least one digit after it. "0x" alone stays decimal and then fails at
    // 'x'.
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        i = 2;
    }
    // An empty word fails here.
    if (i >= word.size())
        return false;
    // The 64-bit sum is checked after every digit, so overflow is caught before it could wrap.
    // "4294967296" passes 0xFFFFFFFF on its last digit and is refused.
    std::uint64_t n = 0;
    for (; i < word.size(); ++i) {
        // Lowercasing lets "0X1AF" and "0x1af" read alike. Signs, blanks and a trailing 'h' are
        // refused.
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return false;
        n = n * base + digit;
        if (n > 0xFFFFFFFFull)
            return false;
    }
    value = static_cast<std::uint32_t>(n);
    return true;
}

}  // namespace sim
