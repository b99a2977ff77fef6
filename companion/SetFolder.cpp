/*
 * Lays out the folder question in code and keeps the path edit in step with m_strPath through
 * DoDataExchange. The folder browser fills the edit, and OK accepts its text only when it names an
 * existing folder.
 */
#include "companion/SetFolder.h"

#include "platform/Path.h"
#include "platform/ui/FolderBrowser.h"

using namespace platform::ui;

SetFolder::SetFolder()
    : Dialog(DialogTemplate{IDD,
                            "Dialog",
                            248,
                            79,
                            "System",
                            10,
                            {{IDC_PROMPT, ControlType::Static, "Static", true, true, false, false, 7, 7, 234, 20},
                             {IDC_PATH, ControlType::Edit, "", true, true, false, false, 7, 32, 210, 14},
                             {IDC_BROWSE, ControlType::PushButton, "...", true, true, false, false, 221, 32, 20, 14},
                             {IDOK, ControlType::DefPushButton, "OK", true, true, false, false, 63, 56, 50, 14},
                             {IDCANCEL, ControlType::PushButton, "Cancel", true, true, false, false, 135, 56, 50, 14}}})
{
}

bool SetFolder::OnInitDialog()
{
    // The prompt is copied as the dialog opens, so m_strPrompt must be set before DoModal.
    m_strPromptText = m_strPrompt;
    UpdateData(false);
    return true;
}

void SetFolder::DoDataExchange(DataExchange& dx)
{
    dx.Text(IDC_PROMPT, m_strPromptText);
    dx.Text(IDC_PATH, m_strPath);
}

bool SetFolder::OnCommand(int id, int notify)
{
    // Every command other than a click on "..." goes to the base dialog.
    if (id != IDC_BROWSE || notify != BN_CLICKED)
        return Dialog::OnCommand(id, notify);
    std::string path;
    // A cancelled browse leaves the typed path as it was.
    if (BrowseForFolder(nullptr, "Please select a folder for storing received files :", path)) {
        m_strPath = path;
        UpdateData(false);
    }
    return true;
}

void SetFolder::OnOK()
{
    // The edit is read back first. An empty or missing folder keeps the dialog open with
    // m_strFolder unchanged.
    UpdateData(true);
    if (m_strPath.empty() || !platform::IsDirectory(platform::ToNativePath(m_strPath)))
        return;
    m_strFolder = m_strPath;
    EndDialog(IDOK);
}
