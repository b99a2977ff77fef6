#include "ice/CommandTimeouts.h"

#include <algorithm>

#include "ice/IceProtocol.h"

namespace {

// What an exchange may have to wait for besides moving its data.
enum class Waits {
    Nothing,         // answered as soon as the data moved
    FlashWork,       // flash written or erased: the long time-out
    OwnPowerOnWait,  // the power-on wait this very command carries (byte 8)
    LastPowerOnWait  // the power-on wait of the last set ICE type, which this command waits out
};

struct TimeoutEntry {
    BYTE byDir;
    BYTE byCode;
    Waits eWaits;
};

// Every command not listed waits for nothing but its data. Why each listed one waits longer:
constexpr TimeoutEntry kEntries[] = {
    // Pages of flash written (in update mode the board's own firmware flash).
    {ICE_DIR_WRITE, ICE_W_ROM_PAGE, Waits::FlashWork},
    // Writer mode powers the target up again and waits for it before it answers.
    {ICE_DIR_WRITE, ICE_W_ENTER_WRITER, Waits::LastPowerOnWait},
    // Code written into flash, whole pages erased first.
    {ICE_DIR_WRITE, ICE_W_CODE, Waits::FlashWork},
    // The board takes the new power-on wait at once, and may apply it before it answers; a retry step of
    // the ID read raises it.
    {ICE_DIR_WRITE, ICE_W_SET_ICE_TYPE, Waits::OwnPowerOnWait},
    // A 2 KB sector erased.
    {ICE_DIR_WRITE, ICE_W_ERASE_SECTOR, Waits::FlashWork},
    // A code page written from XDATA into flash.
    {ICE_DIR_WRITE, ICE_W_STORE_CODE_PAGE, Waits::FlashWork},
    // The target's power cycled: off, then on with the power-on wait.
    {ICE_DIR_WRITE, ICE_W_POWER_ON_RESET, Waits::LastPowerOnWait},
};

Waits WaitsOf(const BYTE* pCdb)
{
    for (const TimeoutEntry& e : kEntries)
        if (e.byDir == pCdb[0] && e.byCode == pCdb[6])
            return e.eWaits;
    return Waits::Nothing;
}

DWORD PowerOnWaitMs(int nWait)
{
    // A board never told its wait may use the longest a command block can carry.
    const DWORD dwUnits = nWait == ICE_POWER_ON_WAIT_UNKNOWN ? 0xFF : static_cast<DWORD>(nWait & 0xFF);
    return dwUnits * ICE_POWER_ON_WAIT_UNIT_MS;
}

}  // namespace

bool IceCommandWritesFlash(const BYTE* pCdb) { return WaitsOf(pCdb) == Waits::FlashWork; }

DWORD IceCommandTimeoutMs(const BYTE* pCdb, DWORD dwLen, int nPowerOnWait)
{
    DWORD dwWait = 0;
    switch (WaitsOf(pCdb)) {
    case Waits::FlashWork: return ICE_FLASH_TIMEOUT_MS;
    case Waits::OwnPowerOnWait: dwWait = PowerOnWaitMs(pCdb[8]); break;
    case Waits::LastPowerOnWait: dwWait = PowerOnWaitMs(nPowerOnWait); break;
    case Waits::Nothing: break;
    }
    const DWORD dwTransfer = (dwLen + ICE_SLOWEST_BYTES_PER_MS - 1) / ICE_SLOWEST_BYTES_PER_MS;
    return std::max(ICE_TIMEOUT_FLOOR_MS, dwTransfer + dwWait + ICE_TIMEOUT_MARGIN_MS);
}
