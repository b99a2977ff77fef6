/*
 * Sends UTF-8 debug text to the system debugger, widened to UTF-16 for OutputDebugStringW.
 */
#include "platform/win/DebugOutput.h"

#include "platform/WinTypes.h"
#include "platform/win/Utf16.h"

namespace platform::win::detail {

void SystemDebugOutput(const char* text) { ::OutputDebugStringW(Widen(text).c_str()); }

}  // namespace platform::win::detail
