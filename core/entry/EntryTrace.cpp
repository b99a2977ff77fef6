/*
 * Every trace operation takes one mutex, so entries called from different threads cannot
 * interleave lines or close the file under a writer.
 */
#include "core/entry/EntryTrace.h"

#include <cstdarg>
#include <mutex>

#include "core/session/COzmiInfo.h"
#include "core/session/DriverState.h"
#include "core/session/ProjectPaths.h"

namespace {
std::mutex s_TraceMutex;
}

void TraceOpenIfDue()
{
    std::lock_guard lock(s_TraceMutex);
    // Because nTraceCalls must be zero, a later AG_Init cannot reopen the file in mode "w" and
    // empty it.
    if (!g_OzmiInfo.m_MainLog.IsEnabled() || _gDrvState.nTraceCalls != 0 || _gDrvState.TraceLog.IsOpen())
        return;
    _gDrvState.TraceLog.Open(platform::Format("%sTargetDllMess.txt", gstrOutputFolder.c_str()), "w");
}

bool TraceIsOpen()
{
    std::lock_guard lock(s_TraceMutex);
    return _gDrvState.TraceLog.IsOpen();
}

void TracePrintf(const char* format, ...)
{
    std::lock_guard lock(s_TraceMutex);
    if (!_gDrvState.TraceLog.IsOpen())
        return;
    va_list args;
    va_start(args, format);
    std::string text = platform::FormatV(format, args);
    va_end(args);
    _gDrvState.TraceLog.Write(text);
    // Flushed after each line, so the text is on disk before the next call.
    _gDrvState.TraceLog.Flush();
}

void TraceClose()
{
    std::lock_guard lock(s_TraceMutex);
    _gDrvState.TraceLog.Close();
}
