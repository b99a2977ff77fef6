/*
 * Holds the extension menu rows and the one dialog record they point to. Both start as copies of
 * constant tables, so ResetExtMenu can restore them exactly as they were at load. Both walk
 * functions stop at the EXTMENU_END row.
 */
#include "core/entry/ExtMenu.h"

#include <algorithm>
#include <iterator>

#include "core/session/DialogLinks.h"
#include "core/session/Globals.h"

namespace {

void ToggleTouchWatchRow(ExtMenuRow* pRow)
{
    // Each dialog function checks its link first, so a call made before the link is set does
    // nothing.
    if (g_DialogLinks.pfnToggleTouchWatch)
        g_DialogLinks.pfnToggleTouchWatch(pRow);
}

void UpdateTouchWatchRow()
{
    if (g_DialogLinks.pfnUpdateTouchWatch)
        g_DialogLinks.pfnUpdateTouchWatch();
}

void CloseTouchWatchRow(ExtMenuDialog* pDialog)
{
    if (g_DialogLinks.pfnCloseTouchWatch)
        g_DialogLinks.pfnCloseTouchWatch(pDialog);
}

constexpr ExtMenuDialog kTouchWatchDialogAtLoad = {
    0, nullptr, nullptr, {-1, -1, -1, -1}, &UpdateTouchWatchRow, &CloseTouchWatchRow, 0};
ExtMenuDialog s_TouchWatchDialog = kTouchWatchDialogAtLoad;

constexpr ExtMenuRow kRowsAtLoad[2] = {
    {EXTMENU_ITEM, "Display Touch Key AP and Run ", &ToggleTouchWatchRow, 0, 0, &s_TouchWatchDialog},
    {EXTMENU_END, nullptr, nullptr, 0, 0, nullptr},
};

}  // namespace

ExtMenuRow ExtMenu[2] = {kRowsAtLoad[0], kRowsAtLoad[1]};

void ResetExtMenu()
{
    // Copying the rows back also points the first row at s_TouchWatchDialog again, and the dialog
    // record is restored with it.
    std::copy(std::begin(kRowsAtLoad), std::end(kRowsAtLoad), ExtMenu);
    s_TouchWatchDialog = kTouchWatchDialogAtLoad;
}

void ExtMenuUpdateAll()
{
    for (ExtMenuRow* pRow = ExtMenu; pRow->nKind != EXTMENU_END; ++pRow)
        if (pRow->pDialog && pRow->pDialog->pfnUpdate)
            pRow->pDialog->pfnUpdate();
}

void ExtMenuCloseAll()
{
    // Only a dialog that has a window gets the close call. A row without a dialog is skipped.
    for (ExtMenuRow* pRow = ExtMenu; pRow->nKind != EXTMENU_END; ++pRow)
        if (pRow->pDialog && pRow->pDialog->hWnd && pRow->pDialog->pfnClose)
            pRow->pDialog->pfnClose(pRow->pDialog);
}
