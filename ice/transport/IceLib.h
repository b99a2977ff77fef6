// The ICE transport library: finds the boards among the drives by the identity in their INQUIRY data,
// keeps an open handle per board in a process-wide table of 32 entries, and carries each command
// block to a board as one exchange of the transport seam (IceTransport.h).
//
// Devices found are entries 0, 1, 2, ... in key order; a device is named by its index or its handle.
// Handles are tokens of this library, never reused within the process, so a handle that was closed
// fails every later exchange instead of reaching whatever was opened after it. A handle whose board
// did not answer within the time-out, or is gone, is lost: every later exchange on it fails at once
// instead of waiting out a time-out of its own.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ice/IceProtocol.h"
#include "ice/transport/IceTransport.h"
#include "platform/WinTypes.h"

using HANDLE = void*;
#ifndef INVALID_HANDLE_VALUE
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))
#endif

inline constexpr int ICELIB_MAX_DEVICES = 32;
inline constexpr BYTE ICELIB_CLOSE_ALL = 255;
inline constexpr BYTE ICELIB_CLOSE_NONE = 254;
// Each exchange waits as long as its command may take (ice/CommandTimeouts.h); these caps, test seams,
// cut every wait short (ICELIB_TIMEOUT_MS, the longest of them, cuts none).
inline constexpr DWORD ICELIB_TIMEOUT_MS = 90000;
// Directions of IceLibPassThrough.
inline constexpr int ICELIB_DIR_IN = 2;
inline constexpr int ICELIB_DIR_OUT = 4;

struct IceLibDevice {
    HANDLE hDevice = INVALID_HANDLE_VALUE;
    BYTE byKey = 0;
    std::string strBoard;  // the board's name in every process (IceDrive)
    int nInUse = 0;
    // Indexed by drive number (key - 'A'): the table position of the device found on that drive.
    BYTE bySlotOfDrive = 255;
};

// Closes every open handle and resets the table; the next search reads the boards the environment
// names again (unless a test handed a transport in).
BOOL IceLibInit();
// Searches the drives for boards whose INQUIRY bytes 36-43 equal the first 8 bytes of the identity
// (a shorter identity padded with zero bytes). An empty identity finds nothing.
WORD IceLibSearch(const char* pszIdentity);
// What the last search met on each drive the user named (a simulated board) that holds no board of the
// identity searched for: "NAME: why", in drive order.
std::vector<std::string> IceLibSearchNotes();
HANDLE IceLibGetHandle(BYTE byIndex);
BYTE IceLibGetKey(BYTE byIndex);
// The board's name, the same in every process; "" for an index without a device.
std::string IceLibGetBoard(BYTE byIndex);
WORD IceLibFoundCount();
// Closes one entry (ICELIB_CLOSE_ALL: every entry, ICELIB_CLOSE_NONE: nothing).
BOOL IceLibCloseDevice(BYTE byIndex);
// Closes every handle; the transport lets go of what else it holds (the ASPI library).
void IceLibCloseAll();

// Whole 64-byte blocks out / in; dwBlocks = 0 sends the block with no data phase.
BOOL IceLibWriteBlocks(BYTE byIndex, const ICECommandBlock& cb, DWORD dwBlocks, const BYTE* pData);
BOOL IceLibReadBlocks(BYTE byIndex, const ICECommandBlock& cb, DWORD dwBlocks, BYTE* pData);
BOOL IceLibWriteBlocksTo(HANDLE hDevice, const ICECommandBlock& cb, DWORD dwBlocks, const BYTE* pData);
BOOL IceLibReadBlocksFrom(HANDLE hDevice, const ICECommandBlock& cb, DWORD dwBlocks, BYTE* pData);

// 256-byte pages out / in with a fresh block: direction, guard bytes, the command code, the first page
// and the page count; every other byte zero.
BOOL IceLibWritePages(BYTE byIndex, BYTE byFirstPage, BYTE byPageCount, BYTE byCode, const BYTE* pData);
BOOL IceLibReadPages(BYTE byIndex, BYTE byFirstPage, BYTE byPageCount, BYTE byCode, BYTE* pData);
BOOL IceLibWritePagesTo(HANDLE hDevice, BYTE byFirstPage, BYTE byPageCount, BYTE byCode, const BYTE* pData);
BOOL IceLibReadPagesFrom(HANDLE hDevice, BYTE byFirstPage, BYTE byPageCount, BYTE byCode, BYTE* pData);

// One exchange: nDir = ICELIB_DIR_IN or ICELIB_DIR_OUT; dwLen = 0 for no data.
BOOL IceLibPassThrough(HANDLE hDevice, const BYTE abCdb[16], BYTE* pData, DWORD dwLen, int nDir);

// TRUE once the handle's board has stopped answering; it stays lost until it is closed.
BOOL IceLibIsLost(HANDLE hDevice);
// How many handles were lost since the library loaded: a lost board is still known for one after its
// handle was closed.
DWORD IceLibLostCount();

// Test seams: the transport in use (nullptr = the one the environment names, made on first use), a cap
// on every exchange's time-out and one on those of commands that neither write nor erase flash, and a
// copy of one table entry.
void IceLibSetTransport(std::shared_ptr<CIceTransport> pTransport);
void IceLibSetTimeout(DWORD dwMs);
void IceLibSetShortTimeout(DWORD dwMs);
IceLibDevice IceLibGetEntry(BYTE byIndex);
