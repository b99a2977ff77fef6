// A text dump of a chip-information object: one "name = value" line per field, in the order the
// fields are declared, for golden comparisons. Unsigned numbers are hexadecimal, signed ones decimal,
// texts quoted with C escapes. Arrays longer than eight elements stop at their last non-zero element
// and say how many zeros follow. Option-menu records that are all zero are left out.
#pragma once
#include "chipdb/IcInfo.h"

#include <string>
#include <vector>

// The object after a load, then the one session flag a description load writes and the lines the
// load gave the session's LogChipData (`log`).
std::string DumpChip(CIcInfo& chip, const CChipSession& session, const std::vector<std::string>& log);
