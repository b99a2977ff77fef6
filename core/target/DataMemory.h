// Readers and writers of the target's data spaces, each (buffer, address, length) -> 0 when every byte
// was served, else a failing address. They work on the images of _gDrvState, which run control
// refreshes after every halt; XDATA and LCD RAM are read from the board lazily, each image once per halt
// when a read first needs it.
//
//   ReadData / WriteData     DATA (space 0xF0): internal RAM below 0x80, SFRs from 0x80
//   ReadIdata / WriteIdata   IDATA (space 0xF3): the whole internal RAM; writes go to the board at
//                            once, read back as its verdict
//   ReadSfr / WriteSfr       SFR 0x80-0xFF; DPL/DPH are those of the data pointer SFR 0xF8 selects
//   ReadXdata / WriteXdata   XDATA (space 0x01) by the chip's layout: XDATA window, LCD RAM, extra
//                            blocks; reading or writing bytes the chip does not have fails (a read
//                            shows 0x99 for them)
//
// Fill values: 0x99 unreadable XDATA and DATA, 0x77 IDATA past 0xFF, 0x88 SFRs past 0xFF and the
// caller's bytes of an XDATA write outside the chip's XDATA.
#pragma once
#include "platform/WinTypes.h"

DWORD ReadData(BYTE* pBuf, DWORD dwAdr, DWORD n);
DWORD ReadIdata(BYTE* pBuf, DWORD dwAdr, DWORD n);
DWORD ReadSfr(BYTE* pBuf, DWORD dwAdr, DWORD n);
DWORD ReadXdata(BYTE* pBuf, DWORD dwAdr, DWORD n);

DWORD WriteData(BYTE* pBuf, DWORD dwAdr, DWORD n);
DWORD WriteIdata(BYTE* pBuf, DWORD dwAdr, DWORD n);
DWORD WriteSfr(BYTE* pBuf, DWORD dwAdr, DWORD n);
DWORD WriteXdata(BYTE* pBuf, DWORD dwAdr, DWORD n);

// Of the XDATA, extra-XDATA and LCD RAM images that a halt made stale, those a read of n bytes of XDATA
// from offset needs, from the board; false when the board did not give them all (they stay stale).
bool RefreshXdataImages(DWORD offset, DWORD n);
// The halt's read of LCD RAM (LcdRam) is the image of this halt: no XDATA read reads it again.
void KeepLcdRamRead();

// The XDATA scratch image (2048 bytes): the XDATA writer's working copy, and the save area and page
// buffer of the page-RAM code transfers.
BYTE* XdataScratch();

// The data pointer (0 or 1) that SFR 0xF8 of the SFR image selects.
int ActiveDptr();
