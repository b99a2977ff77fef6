// What the tests with several processes and their child (ice_table_child) agree on: each simulated board
// holds its own key letter at this XDATA address, so a child tells which board it claimed.
#pragma once
#include "platform/WinTypes.h"

inline constexpr WORD kMarkerAddress = 0x00F0;
