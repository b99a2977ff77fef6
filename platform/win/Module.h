// Module handles: on Windows a module's handle is its load address; here it is the same, the base
// address of the shared library (or program) that holds a given address.
#pragma once
#include "platform/win/WinHandles.h"

namespace platform::win {

// The handle of the module that holds `address`; null when the system cannot tell.
HINSTANCE GetModuleHandleOf(const void* address);

}  // namespace platform::win
