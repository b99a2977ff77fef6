/*
 * Resets each dialog file's globals, the connected-state probe and the web update result.
 */
#include "dialogs/DialogGlobals.h"

#include "dialogs/dormant/WebUpdate.h"

void ResetDialogGlobals()
{
    ResetTouchWatch();
    ResetSampleDialogs();
    ResetLcdLink();
    SetConnectedStateProbe(nullptr);
    g_nWebUpdateResult = 0;
}
