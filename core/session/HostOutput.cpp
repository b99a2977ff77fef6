/*
 * Sends the driver's text and messages to the IDE through the window, message number and callback
 * kept in _gDrvState. HostPrintf and DebugPrintf both format into a fixed stack buffer through
 * FormatCutText and hand the result to a different sink. Sends and posts do nothing while no
 * parent window is set.
 */
#include "core/session/HostOutput.h"

#include <cstdarg>
#include <cstdio>

#include "common/HostText.h"
#include "core/session/DriverState.h"
#include "platform/runtime/DebugOutput.h"
#include "platform/window/Window.h"

namespace {

// The text of a printf-style format, cut to what a HOST_TEXT_BUFFER holds, handed to `sink`.
void FormatCutText(void (*sink)(const char* text), const char* format, va_list args)
{
    char szText[HOST_TEXT_BUFFER];
    // vsnprintf cuts and always terminates, so a 3000-character text arrives as its first 2047
    // characters.
    std::vsnprintf(szText, sizeof(szText), format, args);
    sink(szText);
}

void SendOutputText(const char* text)
{
    const std::string hostText = ToHostText(text);
    // The message code follows bFlashOutput, so text printed during a download lands in the flash
    // output.
    SendHostMessage(_gDrvState.bFlashOutput ? HOST_MSG_FLASHTEXT : HOST_MSG_TEXT,
                    reinterpret_cast<LPARAM>(hostText.c_str()));
}

}  // namespace

void HostPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatCutText(&SendOutputText, format, args);
    va_end(args);
}

HostCallbackResult HostCallback(int nCode, void* pArg)
{
    HostCallbackFn pfn = _gDrvState.pfnHostCallback;
    return pfn ? pfn(nCode, pArg) : 0;
}

void PostHostMessage(WPARAM wParam)
{
    if (_gDrvState.hParentWnd)
        platform::win::PostMessage(_gDrvState.hParentWnd, _gDrvState.nHostMsg, wParam, 0);
}

void TellHostDisconnected()
{
    // exchange reads the old flag and sets it in one step, so two threads ending the same attempt
    // post only once.
    if (!_gDrvState.bDisconnectTold.exchange(1))
        PostHostMessage(HOST_MSG_DISCONNECTED);
}

LRESULT SendHostMessage(WPARAM wParam, LPARAM lParam)
{
    if (!_gDrvState.hParentWnd)
        return 0;
    return platform::win::SendMessage(_gDrvState.hParentWnd, _gDrvState.nHostMsg, wParam, lParam);
}

void HostScopeAndFunctions(DWORD dwAddress)
{
    HostScopeRecord scope{};
    scope.dwAddress = dwAddress;
    HostCallback(HOST_CB_SCOPE, &scope);

    HostFunctionRecord entry{};
    // A first answer of 0 means an empty list, and nothing is printed.
    if (HostCallback(HOST_CB_FUNCLIST, &entry) == 0)
        return;
    do {
        HostPrintf("ADGI: \\\\%s\\%s\\%s(): lowPC=0x%08X, higPC=0x%08X\n", HostPointerText(entry.pszModule).c_str(),
                   HostPointerText(entry.pszFile).c_str(), HostPointerText(entry.pszFunction).c_str(), entry.dwLowPC,
                   entry.dwHighPC);
    } while (HostCallback(HOST_CB_FUNCLIST, &entry) != 0);
}

void DebugPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatCutText(&platform::win::OutputDebugString, format, args);
    va_end(args);
}
