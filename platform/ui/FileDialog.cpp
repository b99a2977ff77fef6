/*
 * Asks the user for a file name to open or save. It first offers the system's dialog, and when
 * that path does not answer, it falls back to a small modal Dialog. The fallback has one edit and
 * OK and Cancel buttons. Its OnOK completes the typed name, checks it against the spec's flags and
 * keeps the dialog open until the name is accepted.
 */
#include "platform/ui/FileDialog.h"

#include "platform/Path.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/SystemFileDialogs.h"

namespace platform::ui {

namespace {

class FileDialog : public Dialog {
public:
    // The template sizes and places are in dialog units; the edit starts with the spec's file
    // name.
    explicit FileDialog(const FileDialogSpec& spec)
        : Dialog(DialogTemplate{
              kFileDialogId,
              spec.bOpen ? "Open" : "Save As",
              240,
              46,
              "",
              0,
              {{kFileDialogEdit, ControlType::Edit, spec.strFileName, true, true, false, false, 7, 7, 226, 14},
               {IDOK, ControlType::DefPushButton, spec.bOpen ? "&Open" : "&Save", true, true, false, false, 129, 26, 50,
                14},
               {IDCANCEL, ControlType::PushButton, "Cancel", true, true, false, false, 183, 26, 50, 14}}}),
          m_Spec(spec)
    {
    }
    std::string m_strPath;

protected:
    // An empty name keeps the dialog open. The default extension is added only when no dot follows
    // the last separator. For example, with "txt", "dir.v2/report" becomes "dir.v2/report.txt",
    // while "report.old" stays as it is.
    void OnOK() override
    {
        std::string name = GetDlgItemText(kFileDialogEdit);
        if (name.empty())
            return;
        const size_t slash = name.find_last_of("/\\");
        const size_t dot = name.find_last_of('.');
        if (!m_Spec.strDefExt.empty() && (dot == std::string::npos || (slash != std::string::npos && dot < slash)))
            name += "." + m_Spec.strDefExt;
        const bool bExists = FileExists(ToNativePath(name));
        if (m_Spec.bOpen && (m_Spec.flags & OFN_FILEMUSTEXIST) && !bExists) {
            MessageBox(GetSafeHwnd(), name + "\nFile not found.\nCheck the file name and try again.", GetWindowText(),
                       MB_OK | MB_ICONWARNING);
            return;
        }
        // Any answer but Yes to the replace prompt keeps the dialog open.
        if (!m_Spec.bOpen && (m_Spec.flags & OFN_OVERWRITEPROMPT) && bExists &&
            MessageBox(GetSafeHwnd(), name + " already exists.\nDo you want to replace it?", GetWindowText(),
                       MB_YESNO | MB_ICONWARNING) != IDYES)
            return;
        m_strPath = name;
        EndDialog(IDOK);
    }

private:
    FileDialogSpec m_Spec;
};

}  // namespace

// When the system dialog reports that it answered, its bChosen is the result. Otherwise the
// fallback runs, and path changes only when it ends with IDOK.
bool GetFileName(HWND hOwner, const FileDialogSpec& spec, std::string& path)
{
    bool bChosen = false;
    if (detail::SystemGetFileName(hOwner, spec, bChosen, path))
        return bChosen;
    FileDialog dlg(spec);
    if (dlg.DoModal(hOwner) != IDOK)
        return false;
    path = dlg.m_strPath;
    return true;
}

}  // namespace platform::ui
