#include "core/target/SfrWrite.h"

#include <span>

#include "core/target/TargetContext.h"

namespace {

// An SFR whose read gives what the last write put there, in the bits of the mask. Every SFR left out
// reads something else: a port its pins, SBUF the receiver, timers and flags what the hardware made of
// them since; a write of one of those is shown as the board reads it, never failed for a difference.
struct SfrEcho {
    BYTE bySfr;
    BYTE byMask;
};

// The standard core: SP, the data pointer, TMOD, IE and IP (without their unbuilt bits), PSW (but its
// parity bit, which follows ACC), ACC and B.
constexpr SfrEcho kCore8051[] = {
    {0x81, 0xFF}, {0x82, 0xFF}, {0x83, 0xFF}, {0x89, 0xFF}, {0xA8, 0x9F},
    {0xB8, 0x1F}, {0xD0, 0xFE}, {0xE0, 0xFF}, {0xF0, 0xFF},
};
// The OZ51F family: the standard core's, and its data pointer select (bit 0 of 0xF8).
constexpr SfrEcho kOz51F[] = {
    {0x81, 0xFF}, {0x82, 0xFF}, {0x83, 0xFF}, {0x89, 0xFF}, {0xA8, 0x9F},
    {0xB8, 0x1F}, {0xD0, 0xFE}, {0xE0, 0xFF}, {0xF0, 0xFF}, {0xF8, 0x01},
};

// A family is the chip ID's upper two bytes; a family not listed has the standard core's.
struct SfrFamily {
    DWORD dwFamily;
    std::span<const SfrEcho> echoes;
};
constexpr SfrFamily kFamilies[] = {
    {0x7A10, kOz51F},
};

std::span<const SfrEcho> EchoesOf(const CIcInfo& chip)
{
    for (const SfrFamily& f : kFamilies)
        if (f.dwFamily == (chip.CHIP_ID >> 8 & 0xFFFF))
            return f.echoes;
    return kCore8051;
}

}  // namespace

bool SfrReadsBackWrite(const CIcInfo& chip, BYTE bySfr, BYTE& byMask)
{
    for (const SfrEcho& e : EchoesOf(chip)) {
        if (e.bySfr == bySfr) {
            byMask = e.byMask;
            return true;
        }
    }
    byMask = 0;
    return false;
}

BOOL WriteSfrReadBack(BYTE bySfr, BYTE byValue, BYTE& byHeld)
{
    COzDriver& ice = TargetIce();
    const HANDLE hDev = TargetDevice();
    const BOOL bWritten = ice.API_ICE_WriteSFR(hDev, bySfr, byValue);
    // A board that acknowledges a write it did not carry out is found out by the read.
    BYTE abSfr[0x80];
    if (ice.BoardLost(hDev) || !ice.API_OZ4710_ReadAllSFR(hDev, abSfr))
        return FALSE;
    byHeld = abSfr[bySfr - 0x80];
    BYTE byMask = 0;
    return bWritten && (!SfrReadsBackWrite(TargetChip(), bySfr, byMask) || ((byHeld ^ byValue) & byMask) == 0);
}
