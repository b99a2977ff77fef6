/*
 * Window helpers that pass dialog work to the platform UI layer: a formatted message box, a packed
 * text measurement, a scroll range and window centring. The last two act only on windows that
 * Dialog::FromHandle resolves; other handles are left alone.
 */
#include "common/WindowUtil.h"

#include <cstdarg>
#include <cstring>

#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"

int MessageBoxPrintf(HWND owner, int type, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = platform::FormatV(format, args);
    va_end(args);
    // The cut counts bytes of the formatted string, so any longer text shows only its first 1023
    // bytes.
    if (text.size() > 1023)
        text.resize(1023);
    unsigned boxType = type <= 0 ? MB_ICONQUESTION : static_cast<unsigned>(type);
    return platform::ui::MessageBox(owner, text, " ", boxType);
}

DWORD GetTextExtentPacked(const platform::ui::PaintContext* pDC, const char* text, int len)
{
    std::string piece;
    // strnlen stops at a NUL inside the first len bytes, so the measured piece ends at whichever
    // comes first.
    if (text && len > 0)
        piece.assign(text, strnlen(text, static_cast<std::size_t>(len)));
    const platform::ui::SIZE size = pDC ? pDC->GetTextExtent(piece) : platform::ui::TextExtent(piece);
    // Height goes in the high 16 bits and width in the low 16: cx 120 and cy 16 give 0x00100078.
    return static_cast<DWORD>(size.cy) << 16 | (static_cast<DWORD>(size.cx) & 0xFFFF);
}

void SetScrollRangeAndPage(HWND hWnd, int bar, int ignored, int extent, bool redraw)
{
    (void)ignored;
    if (platform::ui::Dialog* dlg = platform::ui::Dialog::FromHandle(hWnd))
        dlg->SetScrollRange(bar, 0, extent + 100, redraw);
}

void CenterWindowOnScreen(HWND hWnd)
{
    platform::ui::Dialog* dlg = platform::ui::Dialog::FromHandle(hWnd);
    if (!dlg)
        return;
    // Where the dialogs centre themselves: the screen the system shows them on, not a fixed one.
    dlg->CenterWindow();
    // Moving the window to its own rectangle with repaint true redraws it at the centred place.
    dlg->MoveWindow(dlg->GetWindowRect(), true);
}
