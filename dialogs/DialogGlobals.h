// The dialogs' program-wide state put back as the library has it at load; the driver core's
// ResetGlobals reaches it through the dialog link InstallDialogLinks fills. Each file puts its own
// part back. The setting pages' factories stay as the library filled them at load.
#pragma once

void ResetDialogGlobals();

void ResetLcdLink();        // LcdLink.cpp: bLcdView and the LCD editor the link talks to
void ResetTouchWatch();     // TouchWatchDlg.cpp: the touch watch dialog, closed and forgotten
void ResetSampleDialogs();  // dormant/SampleDialogs.cpp: the dialogs, their records, the timer 3 copies
