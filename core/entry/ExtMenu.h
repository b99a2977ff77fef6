// The extension menu handed to the IDE with AG_INITITEM 7: one row, "Display Touch Key AP and Run ",
// that opens or closes the touch watch dialog, then the end row.
//   ExtMenuUpdateAll()  handed over with AG_INITITEM 8: each row's dialog update function
//   ExtMenuCloseAll()   at AG_UNINIT: the close function of each row whose dialog is open
#pragma once
#include "common/HostRecords.h"

extern ExtMenuRow ExtMenu[2];

void ExtMenuUpdateAll();
void ExtMenuCloseAll();
