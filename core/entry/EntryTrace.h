// The entry-point trace: "<output folder>TargetDllMess.txt". AG_Init opens it (mode "w") while the main
// log is on and no AG_Init call has been traced yet in this load; the entries write their lines while it
// is open; the disconnect closes it, and it is not opened again until the library is reloaded.
#pragma once
#include "platform/Format.h"

void TraceOpenIfDue();
bool TraceIsOpen();
void TracePrintf(const char* format, ...) HX_PRINTF_FORMAT(1, 2);
void TraceClose();
