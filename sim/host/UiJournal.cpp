/*
 * Reads the journal from m_offset up to its current end, then cuts complete lines off the buffered
 * text. A line without its newline stays in m_partial for the next call.
 */
#include "sim/host/UiJournal.h"

namespace sim {

std::vector<std::string> UiJournal::TakeLines()
{
    std::vector<std::string> lines;
    char buf[4096];
    // Reading goes on in 4096-byte chunks until ReadJournalAt gives 0. m_offset advances by each
    // chunk, so every byte is read once across calls.
    for (std::size_t n; (n = ReadJournalAt(m_pFile.get(), m_offset, buf, sizeof buf)) > 0;) {
        m_offset += static_cast<long long>(n);
        m_partial.append(buf, n);
    }
    for (std::size_t end; (end = m_partial.find('\n')) != std::string::npos;) {
        // A driver on Windows writes the journal in text mode.
        const std::size_t length = end > 0 && m_partial[end - 1] == '\r' ? end - 1 : end;
        lines.push_back(m_partial.substr(0, length));
        m_partial.erase(0, end + 1);
    }
    return lines;
}

}  // namespace sim
