// Window helpers for the dialogs.
//   MessageBoxPrintf(owner, type, fmt, ...)  formats printf-style (at most 1023 characters) and shows a
//                                            message box captioned " " (one blank); a type of 0 or less
//                                            becomes MB_ICONQUESTION. Returns the box's answer (ID*).
#pragma once
#include "platform/Format.h"
#include "platform/win/WinHandles.h"

int MessageBoxPrintf(HWND owner, int type, const char* format, ...) HX_PRINTF_FORMAT(3, 4);
