// The note dialog with a "Do not show next time" box, run by a dialog procedure on the IDE's parent
// window: template 15126 for the ICE-mode notes (kind 0), 5002 for the AP notes (kind 1). The box's
// state is stored by StoreNoteSwitch when the dialog closes (OK is its only way out).
//
//   ShowNoteDialog(title, text, checkCaption, reserved, showCheck, kind)
//       the dialog's result (0 after OK); -1 without a dialog for any other kind. Without showCheck the
//       box is hidden and disabled.
#pragma once
#include <string>

#include "platform/ui/Dialog.h"

inline constexpr int IDD_NOTE_ICE = 15126;
inline constexpr int IDD_NOTE_AP = 5002;
inline constexpr int IDC_NOTE_CHECK = 5034;
inline constexpr int IDC_NOTE_TEXT = 5035;

int ShowNoteDialog(const std::string& strTitle, const std::string& strText, const std::string& strCheckCaption,
                   int reserved, int showCheck, int kind);

// Templates 15126 and 5002 (CDlgMessageDontShow uses 15126 too).
platform::ui::DialogTemplate NoteDialogTemplate(int templateId);
