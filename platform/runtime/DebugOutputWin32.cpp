/*
 * Converts the UTF-8 text to UTF-16 and passes it to OutputDebugStringW.
 */
#include "platform/runtime/DebugOutput.h"

#include "platform/WinTypes.h"
#include "platform/runtime/Utf16.h"

namespace platform::win::detail {

void SystemDebugOutput(const char* text) { ::OutputDebugStringW(Widen(text).c_str()); }

}  // namespace platform::win::detail
