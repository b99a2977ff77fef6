// hxhost's standard output: one line per event, written whole even when the driver reports from
// several threads at once. Output-window text is cut into lines; a line the driver has not ended yet
// is held until its end arrives or the command is over.
#pragma once
#include <mutex>
#include <string>
#include <string_view>

namespace sim {

class Output {
public:
    // "<kind>: <text>"
    void Event(std::string_view kind, std::string_view text);
    // A line as it stands.
    void Line(std::string_view line);
    // Text for the IDE's output window, printed as "out: <line>" per line.
    void WindowText(std::string_view text);
    // Prints the held part of an unended output-window line.
    void EndWindowText();

private:
    void WriteLocked(std::string_view line);

    std::mutex m_mutex;
    std::string m_pendingWindowText;
    bool m_hasPendingWindowText = false;
};

}  // namespace sim
