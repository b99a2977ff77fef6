// How long the driver waits for the board's answer to one exchange before it counts the board as gone
// (the link is then lost, and every later exchange fails at once). One table for every command, in
// CommandTimeouts.cpp, with the reason for each entry.
//
//   IceCommandWritesFlash(cdb)             the command writes or erases flash: it keeps the long wait
//   IceCommandTimeoutMs(cdb, len, wait)    the time-out of one exchange of len data bytes; wait is the
//                                          power-on wait of the board's last set-ICE-type (the unit the
//                                          command block carries), ICE_POWER_ON_WAIT_UNKNOWN when none
//                                          was sent
#pragma once
#include "platform/WinTypes.h"

// Flash writes and erases: the board answers once the chip is done, which no transfer size bounds.
inline constexpr DWORD ICE_FLASH_TIMEOUT_MS = 90000;
// The least any exchange is given: a board answers the smallest command within it, however loaded
// the machine that runs the driver.
inline constexpr DWORD ICE_TIMEOUT_FLOOR_MS = 3000;
// What the board's firmware and the storage stack add to an exchange beyond its transfer and waits.
inline constexpr DWORD ICE_TIMEOUT_MARGIN_MS = 2000;
// The slowest a USB full-speed mass-storage link moves data: one 64-byte bulk packet per 1 ms frame.
inline constexpr DWORD ICE_SLOWEST_BYTES_PER_MS = 64;
// One unit of the power-on wait of set ICE type. The board's unit is not given: the longest one a board
// of this kind is taken to use, 100 ms, so that no wait is cut short.
inline constexpr DWORD ICE_POWER_ON_WAIT_UNIT_MS = 100;
inline constexpr int ICE_POWER_ON_WAIT_UNKNOWN = -1;

bool IceCommandWritesFlash(const BYTE* pCdb);
DWORD IceCommandTimeoutMs(const BYTE* pCdb, DWORD dwLen, int nPowerOnWait);
