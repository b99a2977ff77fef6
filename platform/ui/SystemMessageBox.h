// The system's own message box, where the system has one and no script plays the user.
//   SystemMessageBox(parent, text, caption, type, answer)
//       Windows with no script given (ScriptPlaysTheUser): MessageBoxW, its answer in `answer`,
//       true. Otherwise (Linux, a script in the environment or set by a test, or a system that could
//       not show the box) false: the headless box answers.
#pragma once
#include <string>

#include "platform/window/WinHandles.h"

namespace platform::ui::detail {

bool SystemMessageBox(HWND hParent, const std::string& text, const std::string& caption, unsigned type, int& answer);

}  // namespace platform::ui::detail
