// Number entry of the sample peripheral dialogs: a value shown in an edit ("0x%02X", "0x%04X",
// "0x%06X" or "%1.4f") and taken back from it. Taking reads at most 100 characters; a text that is no
// number, or a number above the limit, beeps, says so in a box and shows the previous value again.
#pragma once
#include "platform/WinTypes.h"
#include "platform/ui/Dialog.h"

enum class HexEntry { Byte, Word, Bits24 };

void ShowHexEntry(platform::ui::Dialog& dlg, int id, HexEntry kind, DWORD value);
// TRUE with `value` replaced when the edit holds an acceptable number.
BOOL TakeHexEntry(platform::ui::Dialog& dlg, int id, HexEntry kind, DWORD& value);
void ShowFloatEntry(platform::ui::Dialog& dlg, int id, double value);
BOOL TakeFloatEntry(platform::ui::Dialog& dlg, int id, double& value);
