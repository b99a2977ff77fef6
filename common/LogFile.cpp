/*
 * Text logs and interval timers. CLogFile keeps a TextFile behind a mutex: Open, OpenPrivate and
 * Close swap the file under the lock. Each Log call builds its text outside the lock and writes it
 * only if Writable. The atomic enabled flag is checked twice, once without the lock to skip the
 * formatting work, and again under it. OpenMainLog chooses the log file. CTickLog collects
 * timestamped marks in memory and appends them all to its file on Stop.
 */
#include "common/LogFile.h"

#include <cstdarg>

#include "platform/Clock.h"
#include "platform/Path.h"
#include "platform/SystemInfo.h"

namespace {
constexpr std::size_t kMaxLine = 2047;
}

CLogFile::~CLogFile() { Close(); }

bool CLogFile::Open(const char* path, const char* mode)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_File.Close();
    // Recorded even when opening fails, so GetPath reports the last path tried.
    m_strPath = path ? path : "";
    return path && m_File.Open(platform::ToNativePath(path), mode ? mode : "w");
}

bool CLogFile::OpenPrivate(const char* path)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_File.Close();
    m_strPath = path ? path : "";
    return path && m_File.OpenNoFollow(platform::ToNativePath(path), true);
}

void CLogFile::Close()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_File.Close();
}

bool CLogFile::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_File.IsOpen();
}

CLogFile& CLogFile::SetEnable(bool on)
{
    m_bEnabled = on;
    return *this;
}

void CLogFile::LogString(const char* text)
{
    if (!text || !m_bEnabled)
        return;
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (Writable())
        m_File.Write(text);
}

void CLogFile::LogPrintf(const char* format, ...)
{
    if (!format || !m_bEnabled)
        return;
    va_list args;
    va_start(args, format);
    std::string line = platform::FormatV(format, args);
    va_end(args);
    // Example: a 3000-character result keeps only its first 2047 characters.
    if (line.size() > kMaxLine)
        line.resize(kMaxLine);
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (Writable())
        m_File.Write(line);
}

void CLogFile::LogHexDump(const void* data, int len)
{
    if (!m_bEnabled)
        return;
    const BYTE* p = static_cast<const BYTE*>(data);
    // Null data is treated as length 0, and so is a negative length: only "\n" is written.
    if (!p)
        len = 0;
    std::string text;
    // Six bytes of room per input byte covers five per byte plus six more for each 16-byte offset
    // prefix.
    text.reserve(static_cast<std::size_t>(len > 0 ? len : 0) * 6 + 16);
    char piece[16];
    for (int i = 0; i < len; ++i) {
        // Example: 20 bytes give "\n0000:" with 16 values, "\n0010:" with 4 values, then "\n".
        if (i % 16 == 0)
            std::snprintf(piece, sizeof piece, "\n%04X: 0x%02X", static_cast<unsigned>(i), p[i]);
        else
            std::snprintf(piece, sizeof piece, " 0x%02X", p[i]);
        text += piece;
    }
    text += '\n';
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (Writable())
        m_File.Write(text);
}

bool OpenMainLog(CLogFile& log, const std::string& outputBase)
{
    // An empty outputBase goes straight to the fallback.
    if (!outputBase.empty()) {
        std::string path = platform::ToNativePath(outputBase) + ".log";
        if (log.Open(path.c_str(), "w"))
            return true;
    }
    // Windows falls back to fixed drive roots; here the fallback is the user's own state folder.
    std::string folder = platform::GetUserStateFolder();
    if (folder.empty())
        return false;
    std::string path = platform::JoinPath(folder, "mivo.log");
    return log.OpenPrivate(path.c_str());
}

CTickLog::CTickLog(const char* fileName)
    : m_strPath(platform::JoinPath(platform::GetCurrentFolder(), fileName ? fileName : ""))
{
}

void CTickLog::AddMark(const char* comment)
{
    DWORD now = platform::GetTickCount();
    int n = m_Marks.GetSize();
    TickMark mark;
    mark.dwTick = now;
    // The first mark has interval 0. DWORD subtraction wraps, so an interval across a tick-counter
    // rollover still comes out right.
    mark.dwInterval = n ? now - m_Marks.GetPointerAt(n - 1)->dwTick : 0;
    mark.strComment = comment ? comment : "";
    m_Marks.Add(mark);
}

void CTickLog::Start(const char* comment)
{
    // Start discards the marks of any earlier run.
    m_Marks.RemoveAll();
    m_dwStart = platform::GetTickCount();
    m_bRunning = true;
    AddMark(comment);
}

void CTickLog::Mark(const char* comment)
{
    if (m_bRunning)
        AddMark(comment);
}

void CTickLog::Stop(const char* comment)
{
    // Stop adds its mark even when not running, so the last element read below always exists.
    AddMark(comment);
    DWORD end = m_Marks.GetPointerAt(m_Marks.GetSize() - 1)->dwTick;
    m_dwTotal = end - m_dwStart;
    m_bRunning = false;
    std::string text = m_strPath + "\n*****************************\n";
    for (int i = 0; i < m_Marks.GetSize(); ++i) {
        const TickMark* m = m_Marks.GetPointerAt(i);
        text += platform::Format("Tick%03d = %09d,Interval = %09d,Comment = %s\n", i, static_cast<int>(m->dwTick),
                                 static_cast<int>(m->dwInterval), m->strComment.c_str());
    }
    text += platform::Format("Total Interval Time = %d\n", static_cast<int>(m_dwTotal));
    Append(text);
}

void CTickLog::Append(const std::string& text) const
{
    platform::TextFile file;
    // Opened in append mode for each report, so every Stop adds another block to the file.
    if (file.Open(m_strPath, "a"))
        file.Write(text);
}
