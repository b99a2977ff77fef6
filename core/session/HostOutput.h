// Talking to the IDE: output-window text, the callback, the registered message.
//
//   HostPrintf(fmt, ...)        printf-style text (at most 2047 characters; longer text is cut) sent to
//                               the IDE's output window: wParam 6 during a flash download, else 12
//   HostCallback(code, arg)     the IDE's callback; 0 when the IDE has not handed one over
//   PostHostMessage(wParam)     the registered message, queued, lParam 0 (5 = disconnected)
//   TellHostDisconnected()      wParam 5 posted, once for each connection attempt (the one that begins
//                               clears bDisconnectTold): the entries that follow the end do not repeat it
//   SendHostMessage(w, l)       the registered message, delivered now
//   HostScopeAndFunctions(adr)  callback 21 with a scope record for `adr`, then the function list
//                               (callback 22 until it answers 0, each answer printed)
// Nothing is sent while the IDE has not handed over its window.
#pragma once
#include "common/HostRecords.h"
#include "platform/Format.h"
#include "platform/WinTypes.h"

inline constexpr std::size_t HOST_TEXT_BUFFER = 2048;

void HostPrintf(const char* format, ...) HX_PRINTF_FORMAT(1, 2);
HostCallbackResult HostCallback(int nCode, void* pArg);
void PostHostMessage(WPARAM wParam);
void TellHostDisconnected();
LRESULT SendHostMessage(WPARAM wParam, LPARAM lParam);
void HostScopeAndFunctions(DWORD dwAddress);

// Text for the debugger output (the "ADGI===" traces), printf-style.
void DebugPrintf(const char* format, ...) HX_PRINTF_FORMAT(1, 2);
