// CLogFile: the driver's text logs. A log writes only while it is open AND switched on (SetEnable);
// otherwise every write is silently dropped, and writing never reports failure to the caller.
//
//   Open(path, mode)   ('\\' or '/' in the path) closes any open file, then opens with a C open mode ("w" empties the file,
//                      "a" appends); text modes write line ends as CR LF
//   LogPrintf(fmt,...) one printf-style piece of at most 2047 characters (longer output is cut);
//                      the trace routine of the whole driver
//   LogString(text)    the text unchanged
//   LogHexDump(p, n)   " 0x%02X" per byte, each run of 16 starting on a new line "\n%04X: " with its
//                      offset, then a final "\n" (length 0 writes just "\n")
// Writes are buffered; the file is complete once closed. A log may be written from several IDE threads.
//
// OpenMainLog(log, outputBase): the main log of a set-up: "<outputBase>.log" (mode "w"); when that
// cannot be opened, "mivo.log" in the user's own state folder (platform::GetUserStateFolder),
// opened without following a link. False when neither opens; the log then stays closed.
//
// CTickLog: interval marks appended to a file (Start, Mark, Stop); nothing in the driver creates one.
#pragma once
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "common/SafeVector.h"
#include "platform/Format.h"
#include "platform/TextFile.h"
#include "platform/WinTypes.h"

class CLogFile {
public:
    CLogFile() = default;
    ~CLogFile();
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    bool Open(const char* path, const char* mode);
    // As Open(path, "w") but never follows a link at `path` and creates the file 0600.
    bool OpenPrivate(const char* path);
    void Close();
    bool IsOpen() const;
    const std::string& GetPath() const { return m_strPath; }

    CLogFile& SetEnable(bool on);
    bool IsEnabled() const { return m_bEnabled; }

    void LogString(const char* text);
    void LogPrintf(const char* format, ...) HX_PRINTF_FORMAT(2, 3);
    void LogHexDump(const void* data, int len);

private:
    bool Writable() const { return m_bEnabled && m_File.IsOpen(); }

    std::string m_strPath;
    std::atomic<bool> m_bEnabled{false};
    platform::TextFile m_File;
    mutable std::mutex m_Mutex;
};

bool OpenMainLog(CLogFile& log, const std::string& outputBase);

class CTickLog {
public:
    // The file is "<current folder>/<fileName>".
    explicit CTickLog(const char* fileName);

    void Start(const char* comment = "");
    void Mark(const char* comment);
    void Stop(const char* comment = "");
    bool IsRunning() const { return m_bRunning; }
    const std::string& GetPath() const { return m_strPath; }

private:
    struct TickMark {
        DWORD dwTick = 0;
        DWORD dwInterval = 0;
        std::string strComment;
    };
    void AddMark(const char* comment);
    void Append(const std::string& text) const;

    std::string m_strPath;
    CSafeVector<TickMark> m_Marks;
    DWORD m_dwStart = 0;
    DWORD m_dwTotal = 0;
    bool m_bRunning = false;
};
