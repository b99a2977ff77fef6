// hxhost's standard output: one line per event, written whole even when the driver reports from
// several threads at once. Output-window text is cut into lines; of identical lines in a row (a running
// target's "Running....", many a second) the first is printed at once and the rest are counted: every
// two seconds while they go on, and once more when a different line comes or the command is over, the
// line is printed again with the count in all (and, after two seconds, the time since the first), so
// that a long run, a hang and a dead board can be told apart. The message boxes of the driver's dialog
// journal are printed in their place among the other lines; what the IDE's user would not see is
// printed only when verbose.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sim/host/UiJournal.h"

namespace sim {

class Output {
public:
    explicit Output(bool bVerbose = false) : m_bVerbose(bVerbose) { }
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Starts the clock that prints the count of a run of identical lines while it goes on (a thread:
    // after the signals are taken care of).
    void StartTicker();

    // The dialog journal whose lines go out among the others; null for none.
    void SetJournal(UiJournal* pJournal);
    // What hxhost's user does where a box of the driver's names the cause and sends the IDE's user to
    // what the IDE has and hxhost has not (its code-range setting, its folder with the form template).
    struct BoxHint {
        std::string mark;                 // the box's text holds it
        std::vector<std::string> causes;  // and one of these, which name the cause the hint is for
        std::string text;
    };
    // Each printed as "hint: <text>" after a box whose text holds its marks.
    void SetBoxHints(std::vector<BoxHint> hints);
    // While held, boxes get no hint: they come from something other than what the hints are for.
    void HoldBoxHints(bool bHold);

    // "<kind>: <text>"
    void Event(std::string_view kind, std::string_view text);
    // The same, only when verbose.
    void Detail(std::string_view kind, std::string_view text);
    // A line as it stands.
    void Line(std::string_view line);
    // Text for the IDE's output window, printed as "out: <line>" per line.
    void WindowText(std::string_view text);
    // Prints whatever is held: an unended output-window line, a run of identical lines, new journal lines.
    void EndWindowText();
    // True once the journal said that the UI script failed.
    bool ScriptFailed();
    // How many dialogs the journal said opened so far.
    unsigned DialogsOpened();
    // How many message boxes the journal showed so far.
    unsigned BoxesShown();

private:
    using Clock = std::chrono::steady_clock;

    void WriteLocked(std::string_view line);
    void PutLocked(const std::string& line);
    void WindowLineLocked(const std::string& line);
    void PrintRepeatLocked(Clock::time_point now);
    void FlushRepeatLocked();
    void PumpJournalLocked();
    void Tick();

    const bool m_bVerbose;
    std::mutex m_mutex;
    UiJournal* m_pJournal = nullptr;
    std::vector<BoxHint> m_boxHints;
    bool m_bBoxHintsHeld = false;
    bool m_bBoardNotChosen = false;  // the board choice closed without a board: hint after its box
    std::string m_pendingWindowText;
    bool m_hasPendingWindowText = false;
    std::string m_repeatLine;  // the last output-window line
    unsigned m_nRepeats = 0;   // how often it came in a row (0: no line held)
    unsigned m_nPrinted = 0;   // the count its last printed line gave
    Clock::time_point m_firstAt{};
    Clock::time_point m_printedAt{};
    bool m_bScriptFailed = false;
    unsigned m_nDialogsOpened = 0;
    unsigned m_nBoxesShown = 0;
    std::condition_variable m_tickerWake;
    bool m_bTickerStop = false;
    std::thread m_ticker;
};

}  // namespace sim
