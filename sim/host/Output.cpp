#include "sim/host/Output.h"

#include <cstdio>

namespace sim {

void Output::WriteLocked(std::string_view line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void Output::Event(std::string_view kind, std::string_view text)
{
    std::string line(kind);
    line += ": ";
    line += text;
    Line(line);
}

void Output::Line(std::string_view line)
{
    std::lock_guard lock(m_mutex);
    WriteLocked(line);
}

void Output::WindowText(std::string_view text)
{
    std::lock_guard lock(m_mutex);
    for (char c : text) {
        if (c == '\r')
            continue;
        if (c == '\n') {
            WriteLocked("out: " + m_pendingWindowText);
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
    if (!m_hasPendingWindowText)
        return;
    WriteLocked("out: " + m_pendingWindowText);
    m_pendingWindowText.clear();
    m_hasPendingWindowText = false;
}

}  // namespace sim
