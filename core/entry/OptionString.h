// The driver option string the IDE keeps for the project, "-S%d -B%d -O%d".
//
//   ParseOptionString(text, values)  resets to port 1, baud 115200, flags 1792, then at each '-' the
//                                    next character selects a value ('S', 'B' or 'O', upper case only)
//                                    and a decimal number right after it (blanks may precede it)
//                                    replaces that value; anything else is skipped
//   WriteOptionString(buf, size, v)  writes the three values back, cut to the buffer's size
#pragma once
#include <cstddef>
#include <string_view>

#include "common/HostLink.h"

void ParseOptionString(std::string_view text, HostOptionValues& values);
void WriteOptionString(char* pszBuffer, std::size_t nSize, const HostOptionValues& values);
