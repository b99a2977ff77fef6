/*
 * Turns dialog-journal lines into the lines a user reads. A box line keeps its caption and text
 * and gets a button name for its answer. The driver-folder question is gathered from its open and
 * prompt lines and reported at its end. A failed script step is reworded, and every other line
 * gives an empty string. The open question's text is the only state kept between calls, so lines
 * must come in journal order.
 */
#include "companion/BoxEcho.h"

#include <cstdlib>

#include "companion/SetFolder.h"

namespace {

// The answer N of a journal line as a script names it.
std::string AnswerName(const std::string& number)
{
    // Answers 1 to 7 map to names[n - 1], so "6" gives "yes". Anything else, such as "12", "" or
    // "3x" (strtol stops at 'x'), comes back unchanged.
    static const char* const names[] = {"ok", "cancel", "abort", "retry", "ignore", "yes", "no"};
    char* end = nullptr;
    const long n = std::strtol(number.c_str(), &end, 10);
    return !number.empty() && *end == '\0' && n >= 1 && n <= 7 ? names[n - 1] : number;
}

// The length of the quoted text at the start of `text` (its quotes included), 0 when there is none.
std::size_t QuotedLength(const std::string& text)
{
    if (text.empty() || text[0] != '"')
        return 0;
    // A backslash skips the character after it, so for the text "a\"b" x the escaped quote does
    // not end it and the length is 6.
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i + 1;
    }
    // An opening quote with no closing one counts as no quoted text.
    return 0;
}

bool StartsWith(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

}  // namespace

std::string CEchoLines::Next(const std::string& journalLine)
{
    const std::string question = "dialog " + std::to_string(SetFolder::IDD) + " ";
    const std::string prompt =
        "control " + std::to_string(SetFolder::IDD) + " " + std::to_string(SetFolder::IDC_PROMPT) + " static ";
    if (StartsWith(journalLine, question + "open ")) {
        m_strQuestion = journalLine.substr(question.size() + 5);
        return {};
    }
    if (StartsWith(journalLine, prompt)) {
        const std::string rest = journalLine.substr(prompt.size());
        // Only the prompt's first quoted text is added; without one, just a space is added.
        m_strQuestion += " " + rest.substr(0, QuotedLength(rest));
        return {};
    }
    if (StartsWith(journalLine, question + "end ")) {
        const std::string answer = journalLine.substr(question.size() + 4);
        std::string line;
        // A question answered with OK gives no line; either way the gathered text is cleared for
        // the next question.
        if (answer != std::to_string(IDOK))
            line = "question: " + m_strQuestion + " -> " + AnswerName(answer);
        m_strQuestion.clear();
        return line;
    }
    if (StartsWith(journalLine, "script failed: "))
        return "script: failed: " + journalLine.substr(15);
    if (!StartsWith(journalLine, "box "))
        return {};
    const std::string rest = journalLine.substr(4);
    // The last " -> " holds the answer and the last quote before it ends the text. So "C" "T" [OK]
    // ICON -> 1 gives box: "C" "T" -> ok, dropping buttons and icon.
    const std::size_t arrow = rest.rfind(" -> ");
    const std::size_t quote = arrow == std::string::npos ? arrow : rest.rfind('"', arrow);
    // Without an arrow, or without a quote before it, the line is echoed as it stands.
    if (quote == std::string::npos)
        return "box: " + rest;
    return "box: " + rest.substr(0, quote + 1) + " -> " + AnswerName(rest.substr(arrow + 4));
}
