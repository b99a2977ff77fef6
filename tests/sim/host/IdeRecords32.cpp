// Compiled with -m32 only: hxhost's own copy of the IDE's records must have the 32-bit IDE's offsets
// (the header checks them), apart from the driver's copy and its check.
#include "sim/host/IdeRecords.h"

static_assert(sizeof(void*) == 4, "this check is meant for a 32-bit compile");
