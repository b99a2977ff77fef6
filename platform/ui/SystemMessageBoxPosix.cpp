/*
 * Always returns false, so the headless box answers.
 */
#include "platform/ui/SystemMessageBox.h"

namespace platform::ui::detail {

bool SystemMessageBox(HWND, const std::string&, const std::string&, unsigned, int&) { return false; }

}  // namespace platform::ui::detail
