/*
 * Never shows a system dialog: each function returns false, so the caller runs its headless
 * dialog.
 */
#include "platform/ui/SystemFileDialogs.h"

namespace platform::ui::detail {

bool SystemGetFileName(HWND, const FileDialogSpec&, bool&, std::string&) { return false; }
bool SystemBrowseForFolder(HWND, const std::string&, bool&, std::string&) { return false; }

}  // namespace platform::ui::detail
