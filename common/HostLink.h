// Where the driver keeps what the IDE handed over: the central object and the progress reporter hold
// this record of addresses (set by COzmiInfo::SetHostCallbacks), so they always use the IDE's current
// callback, window, message number, flash-output flag and option values. Header only; any subsystem may
// include it.
#pragma once
#include "common/HostRecords.h"
#include "platform/WinTypes.h"

// The three values of the driver option string ("-S%d -B%d -O%d").
struct HostOptionValues {
    UINT nOptPort;
    UINT nOptBaud;
    UINT dwOptFlags;  // bit 0 code cache, bit 1 data cache, 0x100 erase, 0x200 program, 0x400 verify
};

inline constexpr UINT OPT_DEFAULT_PORT = 1;
inline constexpr UINT OPT_DEFAULT_BAUD = 115200;
inline constexpr UINT OPT_DEFAULT_FLAGS = 1792;  // 0x700: caches off; erase, program and verify on
inline constexpr UINT OPT_CODE_CACHE = 0x001;
inline constexpr UINT OPT_DATA_CACHE = 0x002;
inline constexpr UINT OPT_ERASE = 0x100;
inline constexpr UINT OPT_PROGRAM = 0x200;
inline constexpr UINT OPT_VERIFY = 0x400;

struct HostLinkRecord {
    HostCallbackFn* ppfnCallback = nullptr;
    HWND* phParentWnd = nullptr;
    UINT* pnHostMsg = nullptr;
    BYTE* pbFlashOutput = nullptr;
    HostOptionValues* pOptions = nullptr;
};
