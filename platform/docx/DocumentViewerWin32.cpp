#include "platform/Path.h"
#include "platform/SystemInfo.h"
#include "platform/WinTypes.h"
#include "platform/docx/DocumentViewer.h"
#include "platform/proc/StartProgram.h"
#include "platform/runtime/Utf16.h"
// After <windows.h>:
#include <shellapi.h>

namespace platform::docx {

bool ShowDocument(const std::string& path)
{
    if (path.empty())
        return false;
    const std::string native = ToNativePath(path);
    if (std::string viewer; GetEnvironmentText("HALVORIN_DOCUMENT_VIEWER", viewer) && !viewer.empty())
        return proc::StartProgram(viewer, {native});
    // The shell's default verb for the document's type, as a double click in the file manager.
    const std::wstring file = platform::win::WidePath(native);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWNORMAL;
    return ::ShellExecuteExW(&info) != FALSE;
}

}  // namespace platform::docx
