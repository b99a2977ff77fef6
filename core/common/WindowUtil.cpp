/*
 * Collects the variadic arguments into a va_list for platform::FormatV, trims the text to 1023
 * characters and passes the box's answer straight back to the caller.
 */
#include "core/common/WindowUtil.h"

#include <cstdarg>

#include "platform/ui/MessageBox.h"

int MessageBoxPrintf(HWND owner, int type, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = platform::FormatV(format, args);
    va_end(args);
    if (text.size() > 1023)
        text.resize(1023);
    unsigned boxType = type <= 0 ? platform::ui::MB_ICONQUESTION : static_cast<unsigned>(type);
    return platform::ui::MessageBox(owner, text, " ", boxType);
}
