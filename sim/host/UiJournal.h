// The journal of the driver's headless dialogs and message boxes (HALVORIN_UI_LOG), read as it grows so
// that hxhost can show each box the moment the IDE's user would see it. Without HALVORIN_UI_LOG in the
// environment the journal is a private file that hxhost names there itself (in memory, or on Windows a
// temporary file removed at the end); a journal the user asked for is read from its end as it was at
// the start, and kept.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace sim {

class UiJournal {
public:
    UiJournal();
    ~UiJournal();
    UiJournal(const UiJournal&) = delete;
    UiJournal& operator=(const UiJournal&) = delete;

    // Before the driver is loaded: false with a reason when no journal can be opened.
    bool Open(std::string& error);
    // The lines written since the last call; a line still being written waits for its end.
    std::vector<std::string> TakeLines();

    struct File;

private:
    std::unique_ptr<File> m_pFile;
    long long m_offset = 0;
    std::string m_partial;
};

// What the file holds at `offset`, at most `size` bytes into `buf`; 0 at its end or without a file.
std::size_t ReadJournalAt(UiJournal::File* pFile, long long offset, char* buf, std::size_t size);

}  // namespace sim
