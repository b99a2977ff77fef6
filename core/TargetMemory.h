// The target's memory as the IDE sees it.
//
// Addresses: space byte << 24 | bank << 16 | 16-bit offset (HOST_SPACE_* in core/HostRecords.h).
// Memory slots (_gDrvState.MemSlots): an image byte and an attribute word for each address, allocated
// zeroed when the IDE first maps an address of the slot; the IDE reads them directly.
//   SlotIndex(adr)            0-255 code banks, 256-511 XDATA (and PDATA) banks, 512 SFR, 513 DATA/IDATA
//   MapMemory(adr, len, a)    each of `len` attribute words from the 16-bit offset: (w & 0xA007) | a,
//                             up to the end of the slot
//   GetAttrPtr(adr)           the attribute word of the address; null when its slot is not mapped
//   ReadTargetMemory / WriteTargetMemory (adr, buf, n)   0 when every byte was served, else the
//                             failing address
//   ChipFlashSize()           the selected chip's flash size (code reads above it fail)
#pragma once
#include "platform/WinTypes.h"

UINT SlotIndex(DWORD dwAdr);
void MapMemory(DWORD dwAdr, DWORD dwLen, WORD wAttr);
WORD* GetAttrPtr(DWORD dwAdr);
DWORD ReadTargetMemory(DWORD dwAdr, BYTE* pBuf, DWORD n);
DWORD WriteTargetMemory(DWORD dwAdr, const BYTE* pBuf, DWORD n);
DWORD ChipFlashSize();
