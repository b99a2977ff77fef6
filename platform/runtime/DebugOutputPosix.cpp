#include "platform/runtime/DebugOutput.h"

namespace platform::win::detail {

// No debugger channel here: the listener (HALVORIN_DEBUG_OUTPUT, a test's) is all there is.
void SystemDebugOutput(const char*) { }

}  // namespace platform::win::detail
