/*
 * Serializes every line hxhost prints under one mutex: Event, Detail and Line write at once,
 * WindowText cuts output-window text into lines and folds identical ones into counted runs, and
 * each write first drains the dialog journal so its entries appear in order among the rest. The
 * ticker thread only reprints a running count; the Locked helpers expect the caller to hold
 * m_mutex.
 */
#include "sim/host/Output.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace sim {

namespace {

// The journal's answer numbers as the script's answer words.
std::string AnswerName(const std::string& number)
{
    static const char* const names[] = {"ok", "cancel", "abort", "retry", "ignore", "yes", "no"};
    char* end = nullptr;
    // For example "6" gives "yes", while "0", "12" or "3x" come back unchanged; the empty check is
    // needed because strtol leaves end on the terminator of an empty string.
    const long n = std::strtol(number.c_str(), &end, 10);
    return (!number.empty() && *end == '\0' && n >= 1 && n <= 7) ? names[n - 1] : number;
}

// How often the count of a run of identical lines is printed while it goes on.
constexpr std::chrono::seconds kRepeatInterval{2};

// The board choice ("Select Debug Device") as the journal records its end, and how a script answers it.
constexpr const char* kBoardChoiceEnd = "5124 end ";
constexpr const char* kBoardChoiceHint =
    "several boards answered and none was chosen; a UI script chooses one: HALVORIN_UI_SCRIPT='click 5120; ok' "
    "the first of HALVORIN_BOARDS, 'click 5121; ok' the second";

}  // namespace

// The stop flag is set under the mutex that Tick checks it under, so the wake cannot slip in
// between its check and its wait.
Output::~Output()
{
    {
        std::lock_guard lock(m_mutex);
        m_bTickerStop = true;
    }
    m_tickerWake.notify_all();
    if (m_ticker.joinable())
        m_ticker.join();
}

void Output::StartTicker()
{
    // A second call while the thread runs starts nothing.
    if (!m_ticker.joinable())
        m_ticker = std::thread([this] { Tick(); });
}

void Output::Tick()
{
    std::unique_lock lock(m_mutex);
    while (!m_bTickerStop) {
        // The mutex is released only during this wait, at most 200 ms, so a run's count is
        // reprinted within about that much of falling due.
        m_tickerWake.wait_for(lock, std::chrono::milliseconds(200));
        const Clock::time_point now = Clock::now();
        // The flag is checked again because the destructor's wake also ends the wait.
        if (!m_bTickerStop && m_nRepeats > 0 && now - m_printedAt >= kRepeatInterval)
            PrintRepeatLocked(now);
    }
}

void Output::SetJournal(UiJournal* pJournal)
{
    std::lock_guard lock(m_mutex);
    m_pJournal = pJournal;
}

void Output::SetBoxHints(std::vector<BoxHint> hints)
{
    std::lock_guard lock(m_mutex);
    m_boxHints = std::move(hints);
}

void Output::HoldBoxHints(bool bHold)
{
    std::lock_guard lock(m_mutex);
    // Journal entries that came before the change are judged under the old hold state.
    PumpJournalLocked();
    m_bBoxHintsHeld = bHold;
}

bool Output::ScriptFailed()
{
    std::lock_guard lock(m_mutex);
    // Pumping first makes the answer count every entry the journal holds by now; the two counters
    // below do the same.
    PumpJournalLocked();
    return m_bScriptFailed;
}

unsigned Output::DialogsOpened()
{
    std::lock_guard lock(m_mutex);
    PumpJournalLocked();
    return m_nDialogsOpened;
}

unsigned Output::BoxesShown()
{
    std::lock_guard lock(m_mutex);
    PumpJournalLocked();
    return m_nBoxesShown;
}

void Output::WriteLocked(std::string_view line)
{
    // Pending journal entries go out first and a held run's count next, so lines keep the order
    // their events came in.
    PumpJournalLocked();
    FlushRepeatLocked();
    PutLocked(std::string(line));
}

void Output::PutLocked(const std::string& line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// "out: LINE (N times)", with ", T s" once the run of lines has lasted two seconds.
void Output::PrintRepeatLocked(Clock::time_point now)
{
    std::string line = "out: " + m_repeatLine + " (" + std::to_string(m_nRepeats) + " times";
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - m_firstAt);
    if (elapsed >= kRepeatInterval)
        line += ", " + std::to_string(elapsed.count()) + " s";
    PutLocked(line + ")");
    m_nPrinted = m_nRepeats;
    m_printedAt = now;
}

void Output::FlushRepeatLocked()
{
    if (m_nRepeats == 0)
        return;
    // A run already printed with its full count, such as a single line, prints nothing more.
    if (m_nRepeats > m_nPrinted)
        PrintRepeatLocked(Clock::now());
    m_nRepeats = 0;
    m_nPrinted = 0;
    m_repeatLine.clear();
}

// "box ..." is what the user sees, "script failed: ..." what the tester must; dialogs and beeps only when
// verbose.
void Output::PumpJournalLocked()
{
    if (!m_pJournal)
        return;
    const std::vector<std::string> lines = m_pJournal->TakeLines();
    if (lines.empty())
        return;
    UiJournal* pJournal = m_pJournal;
    m_pJournal = nullptr;  // the lines below are written without pumping again
    for (const std::string& entry : lines) {
        const std::size_t space = entry.find(' ');
        const std::string kind = entry.substr(0, space);
        const std::string rest = space == std::string::npos ? std::string() : entry.substr(space + 1);
        if (kind == "dialog" && rest.find(" open ") != std::string::npos)
            ++m_nDialogsOpened;
        // Any end entry for the board choice other than kBoardChoiceEnd followed by "1" counts as
        // no board chosen; its hint waits for the next box.
        if (kind == "dialog" && rest.rfind(kBoardChoiceEnd, 0) == 0 && rest != std::string(kBoardChoiceEnd) + "1")
            m_bBoardNotChosen = true;
        if (kind == "box") {
            ++m_nBoxesShown;
            // box "CAPTION" "TEXT" [BUTTONS] ICON -> ANSWER: the buttons and icon are not printed.
            const std::size_t arrow = rest.rfind(" -> ");
            const std::size_t quote = arrow == std::string::npos ? arrow : rest.rfind('"', arrow);
            WriteLocked("box: " +
                        (quote == std::string::npos
                             ? rest
                             : rest.substr(0, quote + 1) + " -> " + AnswerName(rest.substr(arrow + 4))));
            // Every hint whose mark and at least one cause appear in the box's text is printed, in
            // list order, unless hints are held.
            for (const BoxHint& hint : m_boxHints) {
                const bool bNamed = std::any_of(hint.causes.begin(), hint.causes.end(), [&](const std::string& c) {
                    return rest.find(c) != std::string::npos;
                });
                if (!m_bBoxHintsHeld && bNamed && rest.find(hint.mark) != std::string::npos)
                    WriteLocked("hint: " + hint.text);
            }
            // The IDE's user clicks a board in the dialog; hxhost's user names it in the UI script.
            if (m_bBoardNotChosen) {
                WriteLocked("hint: " + std::string(kBoardChoiceHint));
                m_bBoardNotChosen = false;
            }
        } else if (kind == "script") {
            m_bScriptFailed = true;
            WriteLocked("script: " + rest);
        } else if (m_bVerbose) {
            WriteLocked(kind + ": " + rest);
        }
    }
    // Pumping is enabled again only after every taken entry is written.
    m_pJournal = pJournal;
}

void Output::Event(std::string_view kind, std::string_view text)
{
    std::string line(kind);
    line += ": ";
    line += text;
    // Going through Line takes the mutex, so Event and Detail are safe from any thread.
    Line(line);
}

void Output::Detail(std::string_view kind, std::string_view text)
{
    if (m_bVerbose)
        Event(kind, text);
}

void Output::Line(std::string_view line)
{
    std::lock_guard lock(m_mutex);
    WriteLocked(line);
}

void Output::WindowLineLocked(const std::string& line)
{
    PumpJournalLocked();
    const Clock::time_point now = Clock::now();
    // Three identical lines then another print "out: X", "out: X (3 times)" and "out: Y"; a run
    // that lasts prints its count every two seconds as it goes.
    if (m_nRepeats > 0 && line == m_repeatLine) {
        ++m_nRepeats;
        if (now - m_printedAt >= kRepeatInterval)
            PrintRepeatLocked(now);
        return;
    }
    FlushRepeatLocked();
    PutLocked("out: " + line);
    m_repeatLine = line;
    m_nRepeats = 1;
    m_nPrinted = 1;
    m_firstAt = m_printedAt = now;
}

void Output::WindowText(std::string_view text)
{
    std::lock_guard lock(m_mutex);
    for (char c : text) {
        // A carriage return is dropped, so CRLF ends a line like LF; text after the last newline
        // is held until more arrives or EndWindowText.
        if (c == '\r')
            continue;
        if (c == '\n') {
            WindowLineLocked(m_pendingWindowText);
            m_pendingWindowText.clear();
            m_hasPendingWindowText = false;
        } else {
            m_pendingWindowText += c;
            m_hasPendingWindowText = true;
        }
    }
}

void Output::EndWindowText()
{
    std::lock_guard lock(m_mutex);
    if (m_hasPendingWindowText) {
        WindowLineLocked(m_pendingWindowText);
        m_pendingWindowText.clear();
        m_hasPendingWindowText = false;
    }
    // Called when a command is over: nothing held is left unprinted, not even a run's final count.
    PumpJournalLocked();
    FlushRepeatLocked();
}

}  // namespace sim
