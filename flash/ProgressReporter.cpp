/*
 * Relays flash progress to the IDE through the link record that Bind copies from the session.
 * SetText, SetPercent and Done fill one member progress record and hand it to the IDE callback.
 * Printf and PostCount send the IDE's registered message to its parent window. Because the record
 * persists, the callback also sees fields from earlier calls: Done after SetPercent(40) still
 * carries percent 40. Each channel is read through a pointer at call time, so a callback or window
 * the IDE hands over later works without rebinding.
 */
#include "flash/ProgressReporter.h"

#include <cstdarg>

#include "common/HostText.h"
#include "common/LogFile.h"
#include "flash/FlashSession.h"
#include "platform/window/Window.h"

void CProgressReporter::Bind(CFlashSession* pSession)
{
    m_pSession = pSession;
    // A null session leaves an empty link record, so every later call finds no callback and no
    // window and does nothing on the IDE side.
    m_IdeLink = pSession ? pSession->GetHostLink() : HostLinkRecord{};
    m_pLog = pSession ? pSession->GetMainLog() : nullptr;
}

HostCallbackFn CProgressReporter::Callback() const
{
    return m_IdeLink.ppfnCallback ? *m_IdeLink.ppfnCallback : nullptr;
}

HWND CProgressReporter::Window() const { return m_IdeLink.phParentWnd ? *m_IdeLink.phParentWnd : nullptr; }

void CProgressReporter::Notify()
{
    if (HostCallbackFn pfn = Callback())
        pfn(HOST_CB_PROGRESS, &m_Record);
}

void CProgressReporter::SetText(const char* text)
{
    if (text == nullptr)
        text = "";
    if (m_pSession)
        m_pSession->PostStatusText(text);
    if (!Callback())
        return;
    // The converted text is kept in a member so pszText stays valid after this call, since the
    // record outlives it and GetRecord exposes it.
    m_strText = ToHostText(text);
    m_Record.nState = eStateText;
    m_Record.nPercent = 0;
    m_Record.nMin = 0;
    m_Record.nMax = 100;
    m_Record.pszText = m_strText.c_str();
    Notify();
    if (m_pLog)
        m_pLog->LogPrintf("%s\n", text);
}

void CProgressReporter::SetPercent(UINT percent)
{
    if (!Callback())
        return;
    // Values above 100 are clamped: 150 is reported and logged as 100.
    if (percent > 100)
        percent = 100;
    m_Record.nState = eStatePercent;
    m_Record.nPercent = static_cast<int>(percent);
    Notify();
    if (m_pLog)
        m_pLog->LogPrintf("SetProgress = %u %% \n", percent);
}

void CProgressReporter::Done()
{
    if (!Callback())
        return;
    m_Record.nState = eStateDone;
    Notify();
}

void CProgressReporter::Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = platform::FormatV(format, args);
    va_end(args);
    // Text longer than 2047 characters is cut to 2047 before it is posted, sent and logged.
    if (text.size() > 2047)
        text.resize(2047);

    if (m_pSession)
        m_pSession->PostStatusText(text.c_str());
    // Without a window the address of the IDE's variable is missing; a window not handed over yet
    // (null) is simply not a live window for SendMessage.
    if (m_IdeLink.phParentWnd == nullptr)
        return;
    const bool bFlash = m_IdeLink.pbFlashOutput && *m_IdeLink.pbFlashOutput;
    // An unset message address gives message number 0.
    const UINT nMsg = m_IdeLink.pnHostMsg ? *m_IdeLink.pnHostMsg : 0;
    const std::string hostText = ToHostText(text);
    platform::win::SendMessage(Window(), nMsg, bFlash ? HOST_MSG_FLASHTEXT : HOST_MSG_TEXT,
                               reinterpret_cast<LPARAM>(hostText.c_str()));
    if (m_pLog)
        m_pLog->LogPrintf("%s\n", text.c_str());
}

void CProgressReporter::Error(const char* text) { Printf("*** Error: %s\n", text ? text : ""); }

void CProgressReporter::PostCount(int wParam, int count, bool post)
{
    if (m_IdeLink.phParentWnd == nullptr)
        return;
    const UINT nMsg = m_IdeLink.pnHostMsg ? *m_IdeLink.pnHostMsg : 0;
    for (int i = 0; i < count; ++i) {
        if (post)
            platform::win::PostMessage(Window(), nMsg, static_cast<WPARAM>(wParam), 0);
        else
            platform::win::SendMessage(Window(), nMsg, static_cast<WPARAM>(wParam), 0);
    }
}
