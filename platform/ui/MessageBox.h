// Message boxes of the headless dialog layer. The script answers them (UiScript.h); without an answer
// a box takes its default button (the first one, or the one MB_DEFBUTTON2/3 names). Each box shown is
// a journal line. On Windows the system's box (MessageBoxW) asks the user instead, unless a script
// plays the user (HALVORIN_UI_SCRIPT in the environment, or one a test set), when it answers as here.
//
//   MessageBox(parent, text, caption, type)   as the Win32 call: MB_* type in, ID* answer out
//   AfxMessageBox(text, type)                 the application's box, captioned with the program name
//   MessageBeep(type)                         the system sound of a box type; a journal line "beep TYPE"
#pragma once
#include <string>

#include "platform/window/WinHandles.h"

// The box types and answers: on Windows <windows.h>'s, here the stand-in's, under the same global names.
#ifndef _WIN32
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;
inline constexpr unsigned MB_SYSTEMMODAL = 0x1000;
inline constexpr unsigned MB_TOPMOST = 0x40000;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
#endif

namespace platform::ui {

int MessageBox(HWND hParent, const std::string& text, const std::string& caption, unsigned type);
int AfxMessageBox(const std::string& text, unsigned type = MB_OK);
void MessageBeep(unsigned type);

// The caption AfxMessageBox uses ("Halvorin" unless a program sets its own).
void SetApplicationTitle(const std::string& title);

}  // namespace platform::ui
