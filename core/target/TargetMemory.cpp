#include "core/target/TargetMemory.h"

#include <algorithm>
#include <array>
#include <memory>

#include "core/session/Globals.h"
#include "core/session/HostOutput.h"
#include "core/target/CodeMemory.h"
#include "core/target/DataMemory.h"
#include "core/target/RunSteps.h"
#include "core/target/TargetContext.h"

namespace {

struct MemorySlot {
    BYTE abData[HOST_MEM_SLOT_SIZE];
    WORD awAttr[HOST_MEM_SLOT_SIZE];
};

// Owners of the mapped slots; _gDrvState.MemSlots holds the addresses the IDE reads.
std::array<std::unique_ptr<MemorySlot>, HOST_MEM_SLOT_COUNT> s_Slots;

constexpr UINT kXdataSlot0 = 256;
constexpr UINT kSfrSlot = 512;
constexpr UINT kDataSlot = 513;
constexpr WORD kKeptAttrBits = 0xA007;
constexpr DWORD kPieceSize = 256;
constexpr DWORD kByteSpaceEnd = 0x100;
constexpr DWORD kWordSpaceEnd = 0x10000;

// Spaces whose offsets are bytes within their slot.
bool IsByteSpace(BYTE space)
{
    return space == HOST_SPACE_DATA || space == HOST_SPACE_IDATA || space == HOST_SPACE_PDATA;
}

// Spaces that show the target's state at its last halt: internal RAM, SFRs and XDATA.
bool IsHaltSpace(BYTE space)
{
    return space == HOST_SPACE_XDATA || space == HOST_SPACE_DATA || space == HOST_SPACE_IDATA;
}

bool IsSfrAddress(DWORD dwAdr) { return AddressSpace(dwAdr) == HOST_SPACE_DATA && AddressOffset(dwAdr) >= 0x80; }

bool IsCodeSpace(BYTE space)
{
    return space != HOST_SPACE_XDATA && space != HOST_SPACE_PDATA && space != HOST_SPACE_DATA &&
        space != HOST_SPACE_IDATA;
}

// The address of byte i of a request, or false when it lies past the end of its slot.
bool ByteAddress(DWORD dwAdr, DWORD i, DWORD& out)
{
    const DWORD end = IsByteSpace(AddressSpace(dwAdr)) ? kByteSpaceEnd : kWordSpaceEnd;
    const DWORD offset = AddressOffset(dwAdr) + i;
    if (offset >= end)
        return false;
    out = (dwAdr & 0xFFFF0000u) | offset;
    return true;
}

// No chip of the family has XDATA banks: an XDATA address with bank bits names nothing the chip has
// (bank 0 would be the wrong memory).
bool HasBankBits(DWORD dwAdr) { return (dwAdr & 0x00FF0000u) != 0; }

MemorySlot* MappedSlot(DWORD dwAdr) { return s_Slots[SlotIndex(dwAdr)].get(); }

bool CacheAllowed(DWORD dwAdr)
{
    const DWORD flags = _gDrvState.OptValues.dwOptFlags;
    return IsCodeSpace(AddressSpace(dwAdr)) ? (flags & OPT_CODE_CACHE) != 0 : (flags & OPT_DATA_CACHE) != 0;
}

void ClearValidBits(MemorySlot* pSlot, DWORD first, DWORD end)
{
    if (!pSlot)
        return;
    for (DWORD i = first; i < end; ++i)
        pSlot->awAttr[i] &= static_cast<WORD>(~HOST_ATTR_VALID);
}

// The end of a space's offsets, past which nothing is read or written; 0 for the code spaces.
DWORD SpaceEnd(BYTE space)
{
    if (IsByteSpace(space))
        return kByteSpaceEnd;
    return IsCodeSpace(space) ? 0 : kWordSpaceEnd;
}

// Piece `done` of a request at dwAdr: its address, and how many of its bytes lie inside the space.
// Offsets are counted from the request's, so a piece past the end of the space does not wrap into the
// bank bits and on to offset 0.
struct Piece {
    DWORD dwAdr;
    DWORD dwInSpace;
};

Piece CutPiece(DWORD dwAdr, DWORD done, DWORD dwPiece)
{
    const DWORD end = SpaceEnd(AddressSpace(dwAdr));
    if (end == 0)
        return {dwAdr + done, dwPiece};
    const DWORD offset = AddressOffset(dwAdr) + done;
    if (offset >= end)
        return {dwAdr + done, 0};
    return {(dwAdr & 0xFFFF0000u) | offset, std::min(dwPiece, end - offset)};
}

// One piece of a request, cut at the end of its space.
DWORD ReadPiece(const Piece& piece, BYTE* pBuf)
{
    const DWORD dwAdr = piece.dwAdr;
    const BYTE space = AddressSpace(dwAdr);
    const DWORD offset = AddressOffset(dwAdr);
    switch (space) {
    case HOST_SPACE_XDATA:
        if (piece.dwInSpace == 0)
            return 0;
        if (HasBankBits(dwAdr))
            return dwAdr;
        return HaltImagesReady() ? ReadXdata(pBuf, dwAdr, piece.dwInSpace) : dwAdr;
    case HOST_SPACE_PDATA:
        // Nothing reads PDATA; the IDE must not take the untouched buffer for target memory.
        return dwAdr;
    case HOST_SPACE_DATA:
    case HOST_SPACE_IDATA: {
        if (piece.dwInSpace == 0)
            return 0;  // past the end of the space: the request fails there
        // The images of a halt that was not taken over whole are not the target's memory.
        if (!HaltImagesReady())
            return dwAdr;
        const DWORD n = piece.dwInSpace;
        const DWORD masked = dwAdr & 0xFF0000FFu;
        if (space == HOST_SPACE_IDATA)
            return ReadIdata(pBuf, masked, n);
        if (offset < 0x80)
            return ReadData(pBuf, masked, n);
        DebugPrintf(" Sfr-area: nAdr=%08x  ;  n1=%08x\n", static_cast<unsigned>(masked), static_cast<unsigned>(n));
        return ReadSfr(pBuf, masked, n);
    }
    default: return ReadCode(pBuf, dwAdr, piece.dwInSpace);
    }
}

DWORD WriteInSpace(const Piece& piece, BYTE* pBuf)
{
    const DWORD dwAdr = piece.dwAdr;
    const DWORD n = piece.dwInSpace;
    // The target's halt is read first: a write made before would be lost to it (the board may still hold
    // the target in writer mode, which the halt leaves, and the halt's refresh takes the images anew).
    if (IsHaltSpace(AddressSpace(dwAdr)) && !HaltImagesReady())
        return dwAdr;
    switch (AddressSpace(dwAdr)) {
    case HOST_SPACE_XDATA: return HasBankBits(dwAdr) ? dwAdr : WriteXdata(pBuf, dwAdr, n);
    case HOST_SPACE_PDATA:
        // The code writer would take PDATA bytes for code at the same offsets (program image, debug
        // ranges, flash); they are refused as PDATA reads are.
        return dwAdr;
    case HOST_SPACE_DATA:
    case HOST_SPACE_IDATA: {
        const DWORD masked = dwAdr & 0xFF0000FFu;
        if (AddressSpace(dwAdr) == HOST_SPACE_IDATA)
            return WriteIdata(pBuf, masked, n);
        return AddressOffset(dwAdr) < 0x80 ? WriteData(pBuf, masked, n) : WriteSfr(pBuf, masked, n);
    }
    default: return WriteCode(pBuf, dwAdr, n);
    }
}

// The first address of a piece past the end of its space, 0 when the whole piece lies inside.
DWORD PastTheEnd(const Piece& piece, DWORD dwPiece)
{
    return piece.dwInSpace == dwPiece ? 0 : piece.dwAdr + piece.dwInSpace;
}

// The bytes of a piece inside its space are read or written; the first byte past the end is its
// failure.
DWORD ReadPieceInSpace(const Piece& piece, BYTE* pBuf, DWORD dwPiece)
{
    const DWORD r = ReadPiece(piece, pBuf);
    return r ? r : PastTheEnd(piece, dwPiece);
}

DWORD WritePiece(const Piece& piece, BYTE* pBuf, DWORD dwPiece)
{
    if (piece.dwInSpace == 0)
        return piece.dwAdr;
    const DWORD r = WriteInSpace(piece, pBuf);
    return r ? r : PastTheEnd(piece, dwPiece);
}

}  // namespace

// A served request is what the slots show now; a failed one leaves none of its bytes marked valid.
static DWORD SettleCache(DWORD dwResult, const BYTE* pBuf, DWORD dwAdr, DWORD n)
{
    if (dwResult == 0)
        CacheFill(pBuf, dwAdr, n);
    else
        CacheInvalidate(dwAdr, n);
    return dwResult;
}

UINT SlotIndex(DWORD dwAdr)
{
    const BYTE space = AddressSpace(dwAdr);
    const UINT bank = (dwAdr >> 16) & 0xFF;
    const DWORD offset = AddressOffset(dwAdr);
    switch (space) {
    case HOST_SPACE_XDATA:
    case HOST_SPACE_PDATA: return kXdataSlot0 + bank;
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
    for (DWORD i = AddressOffset(dwAdr); dwLen > 0 && i < HOST_MEM_SLOT_SIZE; ++i, --dwLen)
        slot->awAttr[i] = static_cast<WORD>((slot->awAttr[i] & kKeptAttrBits) | wAttr);
}

WORD* GetAttrPtr(DWORD dwAdr)
{
    WORD* pAttr = _gDrvState.MemSlots[SlotIndex(dwAdr)].pAttr;
    return pAttr ? pAttr + AddressOffset(dwAdr) : nullptr;
}

bool CacheRead(BYTE* pBuf, DWORD dwAdr, DWORD n)
{
    if (!CacheAllowed(dwAdr))
        return false;
    for (DWORD i = 0; i < n; ++i) {
        DWORD a = 0;
        if (!ByteAddress(dwAdr, i, a) || IsSfrAddress(a))
            return false;
        const MemorySlot* pSlot = MappedSlot(a);
        const DWORD index = IsByteSpace(AddressSpace(a)) ? a & 0xFF : AddressOffset(a);
        if (!pSlot || !(pSlot->awAttr[index] & HOST_ATTR_VALID))
            return false;
        pBuf[i] = pSlot->abData[index];
    }
    return true;
}

void CacheFill(const BYTE* pBuf, DWORD dwAdr, DWORD n)
{
    DWORD a = 0;
    for (DWORD i = 0; i < n && ByteAddress(dwAdr, i, a); ++i) {
        MemorySlot* pSlot = MappedSlot(a);
        if (!pSlot)
            continue;
        const DWORD index = IsByteSpace(AddressSpace(a)) ? a & 0xFF : AddressOffset(a);
        pSlot->abData[index] = pBuf[i];
        pSlot->awAttr[index] |= HOST_ATTR_VALID;
    }
}

void CacheInvalidate(DWORD dwAdr, DWORD n)
{
    DWORD a = 0;
    for (DWORD i = 0; i < n && ByteAddress(dwAdr, i, a); ++i) {
        MemorySlot* pSlot = MappedSlot(a);
        if (pSlot) {
            const DWORD index = IsByteSpace(AddressSpace(a)) ? a & 0xFF : AddressOffset(a);
            pSlot->awAttr[index] &= static_cast<WORD>(~HOST_ATTR_VALID);
        }
    }
}

void InvalidateAfterHalt()
{
    for (UINT bank = 0; bank < 256; ++bank)
        ClearValidBits(s_Slots[kXdataSlot0 + bank].get(), 0, kWordSpaceEnd);
    ClearValidBits(s_Slots[kSfrSlot].get(), 0x80, 0x100);
    ClearValidBits(s_Slots[kDataSlot].get(), 0, 0x100);
}

void InvalidateAll()
{
    for (const std::unique_ptr<MemorySlot>& slot : s_Slots)
        ClearValidBits(slot.get(), 0, HOST_MEM_SLOT_SIZE);
}

// Pieces advance by their full length: the part of a piece cut off at the end of its space is neither
// read nor written, and fails the request with its first address. A failed piece keeps its address as
// the result, so a later good piece cannot hide it.
DWORD ReadTargetMemory(DWORD dwAdr, BYTE* pBuf, DWORD n)
{
    TargetLock lock(TargetMutex());
    DWORD result = 0;
    for (DWORD done = 0; done < n; done += kPieceSize) {
        const DWORD dwPiece = std::min(kPieceSize, n - done);
        const DWORD r = ReadPieceInSpace(CutPiece(dwAdr, done, dwPiece), pBuf + done, dwPiece);
        if (r != 0 && IsCodeSpace(AddressSpace(dwAdr)))
            return r;
        if (result == 0)
            result = r;
    }
    return SettleCache(result, pBuf, dwAdr, n);
}

DWORD WriteTargetMemory(DWORD dwAdr, BYTE* pBuf, DWORD n)
{
    TargetLock lock(TargetMutex());
    const BYTE space = AddressSpace(dwAdr);
    // Code past the chip's own fails the whole write, so that none of it goes anywhere.
    if (IsCodeSpace(space))
        if (const DWORD dwOutside = CodeWriteOutside(dwAdr, n))
            return SettleCache(dwOutside, pBuf, dwAdr, n);
    if ((space == HOST_SPACE_DATA || space == HOST_SPACE_IDATA) && AddressOffset(dwAdr) < 0x20)
        _gDrvState.bRegsValid = 0;
    DWORD result = 0;
    for (DWORD done = 0; done < n; done += kPieceSize) {
        const DWORD dwPiece = std::min(kPieceSize, n - done);
        const DWORD r = WritePiece(CutPiece(dwAdr, done, dwPiece), pBuf + done, dwPiece);
        if (result == 0)
            result = r;
    }
    return SettleCache(result, pBuf, dwAdr, n);
}

DWORD ChipFlashSize() { return TargetChip().unFlashSize; }

void ResetMemoryMap()
{
    TargetLock lock(TargetMutex());
    for (std::unique_ptr<MemorySlot>& slot : s_Slots)
        slot.reset();
}
