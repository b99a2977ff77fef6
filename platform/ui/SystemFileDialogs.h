// The system's own file dialogs and folder browser, where the system has them and no script plays
// the user.
//   SystemGetFileName(owner, spec, chosen, path) / SystemBrowseForFolder(parent, title, chosen, path)
//       Windows with no script given (ScriptPlaysTheUser): the system's dialog ran; `chosen` tells
//       whether the user picked something (then `path` holds it), true. Otherwise (Linux, or a script
//       in the environment or set by a test) false: the headless dialog runs.
#pragma once
#include <string>

#include "platform/ui/FileDialog.h"
#include "platform/window/WinHandles.h"

namespace platform::ui::detail {

bool SystemGetFileName(HWND hOwner, const FileDialogSpec& spec, bool& bChosen, std::string& path);
bool SystemBrowseForFolder(HWND hParent, const std::string& title, bool& bChosen, std::string& path);

}  // namespace platform::ui::detail
