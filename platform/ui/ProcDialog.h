// Dialogs run by a dialog procedure, as DialogBoxParam runs them: the procedure gets WM_INITDIALOG
// (lParam = the caller's parameter), WM_COMMAND (LOWORD = control id, HIWORD = notification) and
// WM_CLOSE; nothing ends the dialog but EndDialog on its handle. A WM_CLOSE the procedure does not
// handle becomes IDCANCEL, which the procedure may ignore as well (then Escape and the close box do
// nothing). The functions below act on a dialog's handle as their Win32 namesakes do.
#pragma once
#include <cstdint>
#include <string>

#include "platform/ui/Dialog.h"

namespace platform::ui {

using DLGPROC = std::intptr_t (*)(HWND hDlg, std::uint32_t msg, WPARAM wParam, LPARAM lParam);

// The dialog's result (EndDialog's value); -1 when it could not be made.
std::intptr_t DialogBoxParam(const DialogTemplate& tmpl, HWND hParent, DLGPROC proc, LPARAM param);

bool EndDialog(HWND hDlg, std::intptr_t result);
bool SetDlgItemText(HWND hDlg, int id, const std::string& text);
std::string GetDlgItemText(HWND hDlg, int id);
bool CheckDlgButton(HWND hDlg, int id, int check);
int IsDlgButtonChecked(HWND hDlg, int id);
bool EnableDlgItem(HWND hDlg, int id, bool enable);
bool ShowDlgItem(HWND hDlg, int id, bool show);
bool SetWindowText(HWND hDlg, const std::string& text);
RECT GetWindowRect(HWND hDlg);
bool MoveWindow(HWND hDlg, const RECT& rc, bool repaint);

}  // namespace platform::ui
