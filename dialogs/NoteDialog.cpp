/*
 * Shows a modal note with an optional check box. ShowNoteDialog fills the file-wide state s_Note,
 * builds one of two in-code templates and runs NoteDialogProc, which fills the controls from
 * s_Note and keeps the box's state in it. s_Note is reset on each call, so the box always starts
 * unchecked, and its final state goes to StoreNoteSwitch after the dialog closes.
 */
#include "dialogs/NoteDialog.h"

#include "core/session/CHalvorinApp.h"
#include "core/session/DriverState.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/DisplaySwitches.h"
#include "platform/ui/ProcDialog.h"
#include "platform/ui/WindowRegistry.h"

using namespace platform::ui;

namespace {

// What the procedure shows, filled at each opening.
struct NoteDialogState {
    std::string strTitle;
    std::string strText;
    std::string strCheckCaption;
    int nShowCheck = 0;
    int nChecked = 0;
};

// The procedure takes every text from here, because it is run with lParam 0.
NoteDialogState s_Note;

std::intptr_t NoteDialogProc(HWND hDlg, std::uint32_t msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG: {
        if (s_Note.nShowCheck) {
            SetDlgItemText(hDlg, IDC_NOTE_CHECK, s_Note.strCheckCaption);
            CheckDlgButton(hDlg, IDC_NOTE_CHECK, s_Note.nChecked);
            EnableDlgItem(hDlg, IDC_NOTE_CHECK, true);
        } else {
            SetDlgItemText(hDlg, IDC_NOTE_CHECK, " ");
            EnableDlgItem(hDlg, IDC_NOTE_CHECK, false);
            ShowDlgItem(hDlg, IDC_NOTE_CHECK, false);
        }
        SetDlgItemText(hDlg, IDC_NOTE_TEXT, s_Note.strText);
        SetWindowText(hDlg, s_Note.strTitle);
        if (Dialog* pDialog = Dialog::FromHandle(hDlg))
            pDialog->CenterWindow();
        return 1;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            platform::ui::EndDialog(hDlg, 0);
            return 1;
        }
        if (LOWORD(wParam) == IDC_NOTE_CHECK) {
            // The box's state is flipped by hand and written back to the control, so
            // s_Note.nChecked is what StoreNoteSwitch gets after OK.
            s_Note.nChecked = s_Note.nChecked ? 0 : 1;
            CheckDlgButton(hDlg, IDC_NOTE_CHECK, s_Note.nChecked);
            return 1;
        }
        return 0;
    default: return 0;
    }
}

}  // namespace

DialogTemplate NoteDialogTemplate(int templateId)
{
    const bool bAp = templateId == IDD_NOTE_AP;
    // Kind 1 (AP) gets 274 by 112 dialog units and kind 0 gets 250 by 87; the controls are placed
    // from these sizes. For 250 by 87, OK sits at x 100, y 66, the box at y 49, and the text fills
    // 236 by 37.
    DialogTemplate t{templateId, "", bAp ? 274 : 250, bAp ? 112 : 87, "MS Sans Serif", 8, {}};
    const int w = t.cx;
    const int h = t.cy;
    t.controls = {
        {IDOK, ControlType::DefPushButton, "OK", true, true, false, false, w / 2 - 25, h - 21, 50, 14},
        {IDC_NOTE_CHECK, ControlType::CheckBox, "Do not show next time", true, true, false, false, 7, h - 38, 140, 10},
        {IDC_NOTE_TEXT, ControlType::Static, "Display Message", true, true, false, false, 7, 7, w - 14, h - 50},
    };
    return t;
}

int ShowNoteDialog(const std::string& strTitle, const std::string& strText, const std::string& strCheckCaption,
                   int reserved, int showCheck, int kind)
{
    (void)reserved;
    _gDrvState.hResInstance = theApp.GetInstanceHandle();
    int nResult = -1;
    {
        // The resource instance stays switched only while the dialog runs; the block ends before
        // the switch is stored.
        ResourceSwitch resources(_gDrvState.hResInstance);
        s_Note = NoteDialogState{strTitle, strText, strCheckCaption, showCheck, 0};
        // Any kind other than 0 or 1 shows nothing and leaves the result at -1, but
        // StoreNoteSwitch is still called, with false.
        if (kind == 0 || kind == 1)
            nResult = static_cast<int>(DialogBoxParam(NoteDialogTemplate(kind == 0 ? IDD_NOTE_ICE : IDD_NOTE_AP),
                                                      _gDrvState.hParentWnd, &NoteDialogProc, 0));
    }
    StoreNoteSwitch(kind, s_Note.nChecked != 0);
    return nResult;
}
