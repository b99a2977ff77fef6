// Compiled with -m32 only: the host records must have the 32-bit IDE's offsets (the header checks them).
#include "common/HostRecords.h"

static_assert(HX_HOST_ABI_32, "this check is meant for a 32-bit compile");
