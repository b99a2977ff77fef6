// The target's memory as the IDE sees it.
//
// Addresses: space byte << 24 | bank << 16 | 16-bit offset (HOST_SPACE_* in common/HostRecords.h).
// Memory slots (_gDrvState.MemSlots): an image byte and an attribute word for each address, allocated
// zeroed when the IDE first maps an address of the slot; the IDE reads them directly.
//   SlotIndex(adr)            0-255 code banks, 256-511 XDATA (and PDATA) banks, 512 SFR, 513 DATA/IDATA
//   MapMemory(adr, len, a)    each of `len` attribute words from the 16-bit offset: (w & 0xA007) | a,
//                             up to the end of the slot
//   GetAttrPtr(adr)           the attribute word of the address; null when its slot is not mapped
//
// Reads and writes: ReadTargetMemory / WriteTargetMemory (adr, buf, n) cut the request into pieces of
// at most 256 bytes for the space's reader or writer (DataMemory.h, CodeMemory.h) and return 0 when
// every byte was served, else the first failing address (space bits included). A request that failed
// anywhere leaves no byte of it marked valid in the slots. Some refused writes put what the target
// keeps into the caller's buffer (DataMemory.h), so writes take it unconst. Internal RAM, SFR and XDATA
// requests read the target's halt first when it is not known (HaltImagesReady, RunSteps.h), and fail
// when it cannot be read; a code write that reaches past the chip's code fails whole (CodeMemory.h).
//
// Cache: every served request is copied into the mapped slots with the valid bit (0x8000) set; the
// readers take bytes from there instead of the board when the option string allows it (bit 0 code,
// bit 1 data; never SFRs). InvalidateAfterHalt clears the valid bits of everything a run can change.
//   ChipFlashSize()           the selected chip's flash size (code reads above it fail)
#pragma once
#include "platform/WinTypes.h"

UINT SlotIndex(DWORD dwAdr);
void MapMemory(DWORD dwAdr, DWORD dwLen, WORD wAttr);
WORD* GetAttrPtr(DWORD dwAdr);

DWORD ReadTargetMemory(DWORD dwAdr, BYTE* pBuf, DWORD n);
DWORD WriteTargetMemory(DWORD dwAdr, BYTE* pBuf, DWORD n);
DWORD ChipFlashSize();

bool CacheRead(BYTE* pBuf, DWORD dwAdr, DWORD n);
void CacheFill(const BYTE* pBuf, DWORD dwAdr, DWORD n);
void CacheInvalidate(DWORD dwAdr, DWORD n);
void InvalidateAfterHalt();
// Nothing of the cache is the target's any more: code too (a download, or a connect, after which the
// chip may hold another program).
void InvalidateAll();

// Parts of an address.
constexpr BYTE AddressSpace(DWORD dwAdr) { return static_cast<BYTE>(dwAdr >> 24); }
constexpr DWORD AddressOffset(DWORD dwAdr) { return dwAdr & 0xFFFF; }
