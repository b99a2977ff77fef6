// Window helpers for the dialogs.
//   MessageBoxPrintf(owner, type, fmt, ...)  formats printf-style (at most 1023 characters) and shows a
//                                            message box captioned " " (one blank); a type of 0 or less
//                                            becomes MB_ICONQUESTION. Returns the box's answer (ID*).
//   GetTextExtentPacked(dc, text, len)       the extent of the first len characters with the context's
//                                            font, packed height << 16 | (width & 0xFFFF); a null context
//                                            measures with the dialogs' font
//   SetScrollRangeAndPage(wnd, bar, ignored, extent, redraw)
//                                            range 0 .. extent + 100, page 101, position 0; the bar stays
//                                            shown when it is not needed (the stand-in keeps the range)
//   CenterWindowOnScreen(wnd)                moves the window, its size kept, to the middle of the screen
//                                            as Dialog::CenterWindow does, and repaints it
#pragma once
#include "platform/Format.h"
#include "platform/WinTypes.h"
#include "platform/window/WinHandles.h"

namespace platform::ui {
class PaintContext;
}

int MessageBoxPrintf(HWND owner, int type, const char* format, ...) HX_PRINTF_FORMAT(3, 4);
DWORD GetTextExtentPacked(const platform::ui::PaintContext* pDC, const char* text, int len);
void SetScrollRangeAndPage(HWND hWnd, int bar, int ignored, int extent, bool redraw);
void CenterWindowOnScreen(HWND hWnd);
