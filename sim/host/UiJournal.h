// The journal of the driver's headless dialogs and message boxes (HALVORIN_UI_LOG), read as it grows so
// that hxhost can show each box the moment the IDE's user would see it. Without HALVORIN_UI_LOG in the
// environment the journal is a private in-memory file that hxhost names there itself; a journal the
// user asked for is read from its end as it was at the start, and kept.
#pragma once
#include <string>
#include <vector>

namespace sim {

class UiJournal {
public:
    UiJournal() = default;
    ~UiJournal();
    UiJournal(const UiJournal&) = delete;
    UiJournal& operator=(const UiJournal&) = delete;

    // Before the driver is loaded: false with a reason when no journal can be opened.
    bool Open(std::string& error);
    // The lines written since the last call; a line still being written waits for its end.
    std::vector<std::string> TakeLines();

private:
    int m_fd = -1;
    long long m_offset = 0;
    std::string m_partial;
};

}  // namespace sim
