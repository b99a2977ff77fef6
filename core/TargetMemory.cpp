#include "core/TargetMemory.h"

#include <array>
#include <memory>

#include "chipdb/IcInfo.h"
#include "core/DriverState.h"

namespace {

struct MemorySlot {
    BYTE abData[HOST_MEM_SLOT_SIZE];
    WORD awAttr[HOST_MEM_SLOT_SIZE];
};

// Owners of the mapped slots; _gDrvState.MemSlots holds the addresses the IDE reads.
std::array<std::unique_ptr<MemorySlot>, HOST_MEM_SLOT_COUNT> s_Slots;

constexpr UINT kSfrSlot = 512;
constexpr UINT kDataSlot = 513;
constexpr WORD kKeptAttrBits = 0xA007;

}  // namespace

UINT SlotIndex(DWORD dwAdr)
{
    const BYTE space = static_cast<BYTE>(dwAdr >> 24);
    const UINT bank = (dwAdr >> 16) & 0xFF;
    const DWORD offset = dwAdr & 0xFFFF;
    switch (space) {
    case HOST_SPACE_XDATA:
    case HOST_SPACE_PDATA: return 0x100 + bank;
    case HOST_SPACE_DATA: return offset < 0x80 ? kDataSlot : kSfrSlot;
    case HOST_SPACE_IDATA: return kDataSlot;
    default: return bank;
    }
}

void MapMemory(DWORD dwAdr, DWORD dwLen, WORD wAttr)
{
    const UINT index = SlotIndex(dwAdr);
    std::unique_ptr<MemorySlot>& slot = s_Slots[index];
    if (!slot) {
        slot = std::make_unique<MemorySlot>();
        _gDrvState.MemSlots[index] = {slot->abData, slot->awAttr};
    }
    for (DWORD i = dwAdr & 0xFFFF; dwLen > 0 && i < HOST_MEM_SLOT_SIZE; ++i, --dwLen)
        slot->awAttr[i] = static_cast<WORD>((slot->awAttr[i] & kKeptAttrBits) | wAttr);
}

WORD* GetAttrPtr(DWORD dwAdr)
{
    WORD* pAttr = _gDrvState.MemSlots[SlotIndex(dwAdr)].pAttr;
    return pAttr ? pAttr + (dwAdr & 0xFFFF) : nullptr;
}

// Reading and writing the target goes through the ICE link, which this build does not drive yet: every
// request fails at its first address.
DWORD ReadTargetMemory(DWORD dwAdr, BYTE* pBuf, DWORD n) { return dwAdr | 0xFF000000u; }

DWORD WriteTargetMemory(DWORD dwAdr, const BYTE* pBuf, DWORD n) { return dwAdr | 0xFF000000u; }

DWORD ChipFlashSize() { return _gIcInfo.unFlashSize; }
