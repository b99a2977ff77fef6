/*
 * Keeps an IDE extension dialog record in step with its modeless window, covering placement on
 * open, the IDE's active-dialog pointer, and the saved place on close.
 */
#include "dialogs/ExtRecordDialog.h"

#include "core/session/DriverState.h"

using namespace platform::ui;

void NoteHostActiveDialog(WPARAM wParam, HWND hWnd)
{
    // Without a pointer from the IDE nothing is tracked.
    if (!_gDrvState.phHostDlgWnd)
        return;
    // The low word of wParam holds the activation state.
    const WPARAM state = wParam & 0xFFFF;
    if (state == WA_INACTIVE)
        *_gDrvState.phHostDlgWnd = nullptr;
    else if (state == WA_ACTIVE || state == WA_CLICKACTIVE)
        *_gDrvState.phHostDlgWnd = hWnd;
}

CExtRecordDialog::CExtRecordDialog(DialogTemplate tmpl, ExtMenuDialog& record)
    : Dialog(std::move(tmpl)), m_Record(record)
{
}

bool CExtRecordDialog::OnInitDialog()
{
    if (m_Record.rcPlace.left == -1)
        CenterWindow();
    else
        MoveWindow(m_Record.rcPlace);
    return Dialog::OnInitDialog();
}

LRESULT CExtRecordDialog::WindowProc(std::uint32_t msg, WPARAM wParam, LPARAM lParam)
{
    // WM_CLOSE is handled here rather than by the base, so closing keeps the place just as Cancel
    // does.
    if (msg == WM_CLOSE) {
        Dismiss();
        return 0;
    }
    const LRESULT r = Dialog::WindowProc(msg, wParam, lParam);
    if (msg == WM_ACTIVATE)
        NoteHostActiveDialog(wParam, GetSafeHwnd());
    return r;
}

void CExtRecordDialog::Dismiss()
{
    // A second call after the dialog has ended does nothing.
    if (!IsOpen())
        return;
    m_Record.rcPlace = GetWindowRect();
    m_Record.hWnd = nullptr;
    EndDialog(IDCANCEL);
}
