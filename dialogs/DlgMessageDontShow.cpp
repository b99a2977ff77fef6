/*
 * Shows a titled message with a check box whose caption comes from the "DontShowNextTime" text; OK
 * passes m_nChoice and the box's state to StoreNoteSwitch and closes with IDOK.
 */
#include "dialogs/DlgMessageDontShow.h"

#include "dialogs/DialogSupport.h"
#include "dialogs/DisplaySwitches.h"
#include "dialogs/NoteDialog.h"

using namespace platform::ui;

CDlgMessageDontShow::CDlgMessageDontShow() : Dialog(NoteDialogTemplate(IDD_NOTE_ICE)) { }

bool CDlgMessageDontShow::OnInitDialog()
{
    SetWindowText(m_strTitle);
    SetDlgItemText(IDC_NOTE_TEXT, m_strMessage);
    SetCaptionByKey(*this, IDC_NOTE_CHECK, OzmiInfoOf(*this), "DontShowNextTime");
    return true;
}

bool CDlgMessageDontShow::OnCommand(int id, int notify)
{
    if (id == IDC_NOTE_CHECK && notify == BN_CLICKED) {
        // Each click flips the box's state here and is not passed on to the base handler.
        CheckDlgButton(id, IsDlgButtonChecked(id) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        return true;
    }
    return Dialog::OnCommand(id, notify);
}

void CDlgMessageDontShow::OnOK()
{
    StoreNoteSwitch(m_nChoice, IsDlgButtonChecked(IDC_NOTE_CHECK) == BST_CHECKED);
    EndDialog(IDOK);
}
