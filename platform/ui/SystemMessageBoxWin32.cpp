#include "platform/WinTypes.h"
#include "platform/ui/SystemMessageBox.h"
#include "platform/ui/UiScript.h"
#include "platform/win/Utf16.h"

namespace platform::ui::detail {

bool SystemMessageBox(HWND hParent, const std::string& text, const std::string& caption, unsigned type, int& answer)
{
    // A script means nobody sits at the screen, drawn dialogs or not: the headless box answers.
    if (ScriptPlaysTheUser())
        return false;
    const HWND hOwner = hParent && ::IsWindow(hParent) ? hParent : nullptr;
    answer = ::MessageBoxW(hOwner, platform::win::Widen(text).c_str(), platform::win::Widen(caption).c_str(), type);
    return true;
}

}  // namespace platform::ui::detail
