// CProgressReporter: tells the IDE how a flash operation goes, through the two channels the IDE
// handed over: its callback (code 2 with the progress record) and its parent window (the registered
// message: wParam 12 for output text, 6 while a flash download runs, 5 for "disconnected").
//
//   SetText(text)            a new text, percentage 0 (callback)
//   SetPercent(n)            a new percentage, clamped to 100 (callback)
//   Done()                   the operation ended (callback)
//   Printf(fmt, ...)         a line in the IDE's output window (window)
//   Error(text)              Printf("*** Error: %s\n", text)
//   PostCount(w, n, post)    n registered messages with wParam w and lParam 0, posted or sent
//
// The calls go through the addresses in the IDE link record, so they always use the IDE's current
// values; before the IDE handed its callback or window over, the calls concerned do nothing.
#pragma once
#include <string>

#include "common/HostLink.h"
#include "platform/Format.h"
#include "platform/WinTypes.h"

class CFlashSession;
class CLogFile;

class CProgressReporter {
public:
    enum { eStateText = 1, eStateDone = 2, eStatePercent = 3 };

    CProgressReporter() = default;
    CProgressReporter(const CProgressReporter&) = delete;
    CProgressReporter& operator=(const CProgressReporter&) = delete;

    void Bind(CFlashSession* pSession);

    void SetText(const char* text);
    void SetPercent(UINT percent);
    void Done();
    void Printf(const char* format, ...) HX_PRINTF_FORMAT(2, 3);
    void Error(const char* text);
    void PostCount(int wParam, int count, bool post);

    // The record the IDE's callback reads.
    const HostProgressRecord& GetRecord() const { return m_Record; }
    int GetState() const { return m_Record.nState; }

private:
    HostCallbackFn Callback() const;
    HWND Window() const;
    void Notify();

    HostProgressRecord m_Record{0, 0, 0, 0, nullptr};
    std::string m_strText;
    CFlashSession* m_pSession = nullptr;
    HostLinkRecord m_IdeLink;
    CLogFile* m_pLog = nullptr;
};
