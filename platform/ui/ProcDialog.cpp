/*
 * Runs a dialog template through a caller's dialog procedure. ProcDialog turns the dialog's init,
 * command and close events into WM_INITDIALOG, WM_COMMAND and WM_CLOSE calls. The free functions
 * find the Dialog behind an HWND through Dialog::FromHandle and forward to its members; for a
 * handle that no dialog owns, each returns false or an empty value.
 */
#include "platform/ui/ProcDialog.h"

namespace platform::ui {

namespace {

class ProcDialog : public Dialog {
public:
    ProcDialog(const DialogTemplate& tmpl, DLGPROC proc, LPARAM param) : Dialog(tmpl), m_pfnProc(proc), m_lParam(param)
    {
    }

protected:
    bool OnInitDialog() override
    {
        m_pfnProc(GetSafeHwnd(), WM_INITDIALOG, 0, m_lParam);
        return true;
    }
    bool OnCommand(int id, int notify) override
    {
        // Every command is reported as handled, so only the procedure's own EndDialog ends the
        // dialog.
        m_pfnProc(GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(id, notify), 0);
        return true;
    }
    void OnClose() override
    {
        // A zero return means the procedure left WM_CLOSE alone. IsOpen keeps IDCANCEL from going
        // to a dialog the procedure has already ended.
        if (m_pfnProc(GetSafeHwnd(), WM_CLOSE, 0, 0) == 0 && IsOpen())
            m_pfnProc(GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }

private:
    DLGPROC m_pfnProc;
    LPARAM m_lParam;
};

}  // namespace

std::intptr_t DialogBoxParam(const DialogTemplate& tmpl, HWND hParent, DLGPROC proc, LPARAM param)
{
    // A null procedure gives -1 before any dialog is made.
    if (!proc)
        return -1;
    ProcDialog dlg(tmpl, proc, param);
    return dlg.DoModal(hParent);
}

bool EndDialog(HWND hDlg, std::intptr_t result)
{
    Dialog* d = Dialog::FromHandle(hDlg);
    if (!d)
        return false;
    // The result is narrowed to int, the type Dialog::EndDialog takes.
    d->EndDialog(static_cast<int>(result));
    return true;
}

bool SetDlgItemText(HWND hDlg, int id, const std::string& text)
{
    Dialog* d = Dialog::FromHandle(hDlg);
    // An unknown control ID returns false without touching the dialog.
    if (!d || !d->HasControl(id))
        return false;
    d->SetDlgItemText(id, text);
    return true;
}

std::string GetDlgItemText(HWND hDlg, int id)
{
    const Dialog* d = Dialog::FromHandle(hDlg);
    return d ? d->GetDlgItemText(id) : std::string();
}

bool CheckDlgButton(HWND hDlg, int id, int check)
{
    Dialog* d = Dialog::FromHandle(hDlg);
    if (!d || !d->HasControl(id))
        return false;
    d->CheckDlgButton(id, check);
    return true;
}

int IsDlgButtonChecked(HWND hDlg, int id)
{
    const Dialog* d = Dialog::FromHandle(hDlg);
    return d ? d->IsDlgButtonChecked(id) : BST_UNCHECKED;
}

bool EnableDlgItem(HWND hDlg, int id, bool enable)
{
    Dialog* d = Dialog::FromHandle(hDlg);
    if (!d || !d->HasControl(id))
        return false;
    d->EnableWindow(id, enable);
    return true;
}

bool ShowDlgItem(HWND hDlg, int id, bool show)
{
    Dialog* d = Dialog::FromHandle(hDlg);
    if (!d || !d->HasControl(id))
        return false;
    d->ShowWindow(id, show);
    return true;
}

bool SetWindowText(HWND hDlg, const std::string& text)
{
    Dialog* d = Dialog::FromHandle(hDlg);
    if (!d)
        return false;
    d->SetWindowText(text);
    return true;
}

RECT GetWindowRect(HWND hDlg)
{
    const Dialog* d = Dialog::FromHandle(hDlg);
    return d ? d->GetWindowRect() : RECT{};
}

bool MoveWindow(HWND hDlg, const RECT& rc, bool repaint)
{
    Dialog* d = Dialog::FromHandle(hDlg);
    if (!d)
        return false;
    d->MoveWindow(rc, repaint);
    return true;
}

}  // namespace platform::ui
