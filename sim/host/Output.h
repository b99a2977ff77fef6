// hxhost's standard output: one line per event, written whole even when the driver reports from
// several threads at once. Output-window text is cut into lines; identical lines in a row (a running
// target's "Running....", many a second) are printed once, with their count when there are several,
// when a different line comes or the command is over. The message boxes of the driver's dialog journal
// are printed in their place among the other lines; what the IDE's user would not see is printed only
// when verbose.
#pragma once
#include <mutex>
#include <string>
#include <string_view>

#include "sim/host/UiJournal.h"

namespace sim {

class Output {
public:
    explicit Output(bool bVerbose = false) : m_bVerbose(bVerbose) { }

    // The dialog journal whose lines go out among the others; null for none.
    void SetJournal(UiJournal* pJournal);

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

private:
    void WriteLocked(std::string_view line);
    void WindowLineLocked(const std::string& line);
    void FlushRepeatLocked();
    void PumpJournalLocked();

    const bool m_bVerbose;
    std::mutex m_mutex;
    UiJournal* m_pJournal = nullptr;
    std::string m_pendingWindowText;
    bool m_hasPendingWindowText = false;
    std::string m_repeatLine;  // the last output-window line, not yet printed
    unsigned m_nRepeats = 0;   // how often it came in a row
    bool m_bScriptFailed = false;
};

}  // namespace sim
