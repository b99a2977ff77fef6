#include "platform/WinTypes.h"
#include "platform/runtime/Utf16.h"
#include "platform/ui/SystemMessageBox.h"
#include "platform/ui/UiScript.h"

namespace platform::ui::detail {

bool SystemMessageBox(HWND hParent, const std::string& text, const std::string& caption, unsigned type, int& answer)
{
    // A script means nobody sits at the screen, drawn dialogs or not: the headless box answers.
    if (ScriptPlaysTheUser())
        return false;
    const HWND hOwner = hParent && ::IsWindow(hParent) ? hParent : nullptr;
    const int result =
        ::MessageBoxW(hOwner, platform::win::Widen(text).c_str(), platform::win::Widen(caption).c_str(), type);
    // Without a desktop to show it on (Wine without a display) the box is no button's answer: it takes
    // its default one, as the headless box does.
    if (result <= 0)
        return false;
    answer = result;
    return true;
}

}  // namespace platform::ui::detail
