/*
 * Asks the user for a folder. When detail::SystemBrowseForFolder handles the call, the system's
 * browser answers; otherwise a headless modal dialog with one edit and OK/Cancel runs. The dialog
 * sets m_strFolder only when OK accepts the text, and BrowseForFolder copies it out only after
 * DoModal returns IDOK.
 */
#include "platform/ui/FolderBrowser.h"

#include "platform/Path.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/SystemFileDialogs.h"

namespace platform::ui {

namespace {

class FolderBrowserDialog : public Dialog {
public:
    explicit FolderBrowserDialog(const std::string& title)
        : Dialog(DialogTemplate{
              kFolderBrowserId,
              title,
              240,
              46,
              "",
              0,
              {{kFolderBrowserEdit, ControlType::Edit, "", true, true, false, false, 7, 7, 226, 14},
               {IDOK, ControlType::DefPushButton, "OK", true, true, false, false, 129, 26, 50, 14},
               {IDCANCEL, ControlType::PushButton, "Cancel", true, true, false, false, 183, 26, 50, 14}}})
    {
    }
    std::string m_strFolder;

protected:
    void OnOK() override
    {
        const std::string text = GetDlgItemText(kFolderBrowserEdit);
        // Empty text, or text that names no existing directory, returns without EndDialog, so the
        // dialog stays open for another try.
        if (text.empty() || !IsDirectory(ToNativePath(text)))
            return;
        m_strFolder = text;
        EndDialog(IDOK);
    }
};

}  // namespace

bool BrowseForFolder(HWND hParent, const std::string& title, std::string& path)
{
    bool bChosen = false;
    // When the system's browser ran, its bChosen is the answer and the headless dialog never
    // opens.
    if (detail::SystemBrowseForFolder(hParent, title, bChosen, path))
        return bChosen;
    FolderBrowserDialog dlg(title);
    if (dlg.DoModal(hParent) != IDOK)
        return false;
    path = dlg.m_strFolder;
    return true;
}

}  // namespace platform::ui
