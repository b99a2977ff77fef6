// The reader and writer of code memory, (buffer, address, length) -> 0 when every byte was served, else
// a failing address (addr | 0xFF000000).
//
// ReadCode: addresses from the chip's flash size on fail; a read across the end fails at its first
// address outside. While the ICE debugs (ICE mode, the target
// halted or running under run control) the board reads the code, page-RAM chips page by page through
// the XDATA window; otherwise the chip is read in writer mode, page-RAM chips from the program image.
// WriteCode: the bytes go into the program image (the page-RAM image on ROM type 1) with their marks;
// a piece over the debug vector or the ICE section is refused whole with a box that names the range; in
// writer mode they are written to flash and, while debugging, verified (up to three writes), and the
// image takes them once flash did. A piece the page lock keeps out of flash (its protected window, or
// the code past the 12K lock's end) is refused with a box that names the range, at the first address
// kept out; a refused or failed flash write says so in a box and leaves the session as it was. Out of
// writer mode (while debugging) they stay in the program image, and code reads show them in place of the
// chip's.
// CodeWriteOutside(adr, n): the first address of a code write that lies past the chip's code (its code
// end when the chip description gives one, else its flash size), 0 when the whole write lies inside.
//
// The images cover offsets below 0x10000; nothing beyond them is read or written.
#pragma once
#include "platform/WinTypes.h"

DWORD ReadCode(BYTE* pBuf, DWORD dwAdr, DWORD n);
DWORD WriteCode(BYTE* pBuf, DWORD dwAdr, DWORD n);
DWORD CodeWriteOutside(DWORD dwAdr, DWORD n);

// Page-RAM chips: the code pages covering [offset, offset + n) in the page-RAM image, loaded from the
// board through the XDATA window (whose content is saved and put back) where they are not yet.
BOOL LoadCodePages(DWORD dwOffset, DWORD n);
