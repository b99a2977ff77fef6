// Compiled for 32 bits only: the records the driver shares with the 32-bit IDE and with the companion
// program must have their offsets (the headers check them).
#include "common/BurnExportRecords.h"
#include "common/HostRecords.h"

static_assert(HX_HOST_ABI_32, "this check is meant for a 32-bit compile");
