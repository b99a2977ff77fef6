// The IDE's side of the driver interface as hxhost knows it: the entry codes, the records the IDE hands
// the driver or reads back, the callback and window-message codes, and the window handles: on Windows
// the system's, elsewhere the address of the window object below (what the driver sends to when it
// calls the IDE's window).
//
// Written from the interface's layout, not taken from the driver: hxhost includes nothing of the
// driver, so a record the driver gets wrong shows up as a disagreement instead of hiding behind the same
// mistake on both sides. Only what hxhost uses is here.
//
// The offsets are the 32-bit IDE's, asserted below when pointers are 32 bits wide (the test run
// compiles this header with -m32). A 64-bit build keeps the fields in order with natural pointer widths;
// HostAddress then has a trailing pointer field that receives AG_GETMEMATT's attribute-word address.
#pragma once
#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#endif

namespace sim::ide {

// ---- window handles -----------------------------------------------------------------------------

#ifdef _WIN32

using HWND = ::HWND;
using WPARAM = ::WPARAM;
using LPARAM = ::LPARAM;
using LRESULT = ::LRESULT;

#else

struct WindowObject;
using HWND = WindowObject*;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using WindowProcedureFn = LRESULT (*)(HWND hWnd, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam);
using WindowPostFn = void (*)(HWND hWnd, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam);

// A window handle is the address of this object; its owner keeps it alive while the handle is in use.
// A sent message calls pfnProcedure on the sender's thread, a posted one pfnPost.
struct WindowObject {
    std::uint32_t dwSignature;  // kWindowSignature while the window lives
    WindowProcedureFn pfnProcedure;
    WindowPostFn pfnPost;
    const char* pszTitle;
    void* pUserData;
};
inline constexpr std::uint32_t kWindowSignature = 0x4E575848u;  // "HXWN"

#endif

// ---- codes --------------------------------------------------------------------------------------

// AG_Init: the group in the high byte, the item in the low one.
inline constexpr std::uint16_t AG_INITFEATURES = 0x0100;
inline constexpr std::uint16_t AG_GETFEATURE = 0x0200;
inline constexpr std::uint16_t AG_INITITEM = 0x0300;
inline constexpr std::uint16_t AG_EXECITEM = 0x0400;
inline constexpr std::uint16_t AG_ITEM_EXTMENU = 7;
inline constexpr std::uint16_t AG_ITEM_UPDATEALL = 8;
inline constexpr std::uint16_t AG_ITEM_HOSTDLGWND = 9;
inline constexpr std::uint16_t AG_ITEM_PARENTWND = 10;
inline constexpr std::uint16_t AG_ITEM_INSTANCE = 11;
inline constexpr std::uint16_t AG_ITEM_BPLIST = 14;
inline constexpr std::uint16_t AG_ITEM_PCVAR = 15;
inline constexpr std::uint16_t AG_ITEM_MESSAGE = 17;
inline constexpr std::uint16_t AG_ITEM_CALLBACK = 18;
inline constexpr std::uint16_t AG_ITEM_FLASHERASE = 19;
inline constexpr std::uint16_t AG_ITEM_FLASHLOAD = 20;
inline constexpr std::uint16_t AG_UNINIT = 12;  // with AG_EXECITEM
inline constexpr std::uint16_t AG_RESET = 13;   // with AG_EXECITEM

inline constexpr std::uint16_t AG_READ = 1;
inline constexpr std::uint16_t AG_WRITE = 2;
inline constexpr std::uint16_t AG_MEMMAP = 1;
inline constexpr std::uint16_t AG_GOSTEP_STOP = 1;
inline constexpr std::uint16_t AG_GOSTEP_STEPS = 2;
inline constexpr std::uint16_t AG_GOSTEP_TOADDR = 3;
inline constexpr std::uint16_t AG_GOSTEP_FOREVER = 4;
inline constexpr std::uint32_t AG_REG_ACC = 0x14;
inline constexpr std::uint32_t AG_REG_DPTR = 0x18;
inline constexpr std::uint32_t AG_REG_PC = 0x500;
inline constexpr std::uint32_t AG_OK = 0;

// The top byte of an address.
inline constexpr std::uint8_t HOST_SPACE_XDATA = 0x01;
inline constexpr std::uint8_t HOST_SPACE_DATA = 0xF0;
inline constexpr std::uint8_t HOST_SPACE_IDATA = 0xF3;

inline constexpr int HOST_CB_PROGRESS = 2;
inline constexpr int HOST_CB_REGVIEW = 3;
inline constexpr int HOST_CB_COMMAND = 4;
inline constexpr int HOST_CB_SYMBOL = 11;
inline constexpr int HOST_CB_MEMSLOTS = 12;
inline constexpr int HOST_CB_FLASHSEGMENT = 15;
inline constexpr int HOST_CB_SCOPE = 21;
inline constexpr int HOST_CB_FUNCLIST = 22;

// wParam of the IDE's registered message.
inline constexpr WPARAM HOST_MSG_SERIAL = 3;
inline constexpr WPARAM HOST_MSG_DISCONNECTED = 5;
inline constexpr WPARAM HOST_MSG_FLASHTEXT = 6;
inline constexpr WPARAM HOST_MSG_TEXT = 12;

inline constexpr std::uint32_t HOST_BP_ENABLED = 0x10;

// ---- records ------------------------------------------------------------------------------------

using HostCallbackResult = std::intptr_t;  // a flash segment's address for code 15
using HostUpdateAllFn = void (*)();

struct HostAddress {
    std::uint32_t Adr;  // space << 24 | bank << 16 | offset
    std::uint32_t ErrAdr;
    std::uint32_t nLen;
    std::uint16_t wSpare;
#if UINTPTR_MAX != 0xFFFFFFFFu
    std::uint16_t* pAttr;
#endif
};

struct HostBreakpoint {
    HostBreakpoint* pNext;
    std::uint32_t dwReserved04;
    std::uint32_t dwFlags;  // kind in bits 0-3, enabled in bit 4
    std::uint32_t dwAddress;
    std::uint32_t dwReserved10[6];
    std::uint32_t dwPassCount;
    std::uint32_t dwReserved2C[2];
    char* pszCommand;
};

struct HostProjectRecord {
    std::uint8_t abReserved000[0x410];
    char szDriverPath[0x104];
    char szOptions[0x504];
    char* pszProjectFile;
    char szOutputBase[0x208];
    char szProjectPath2[0x104];
    std::uint8_t abReserved[0x6A8];
    char szDeviceText[0x40];
    char szChipName[0x40];
};

struct HostCapRecord {
    std::uint32_t dwReserved00;
    char* pszDriverPath;
    std::uint32_t dwReserved08[3];
    char* pszOptions;
    char* pszProjectFile;
};

struct HostMemSlot {
    std::uint8_t* pData;
    std::uint16_t* pAttr;
};

struct HostProgressRecord {
    std::int32_t nState;  // 1 a text, 2 done, 3 a percentage
    std::int32_t nPercent;
    std::int32_t nMin;
    std::int32_t nMax;
    const char* pszText;
};

#pragma pack(push, 1)
struct RegViewGroup {
    std::uint8_t bZero;
    std::uint8_t bOne;
    const char* pszName;
};

struct RegViewItem {
    std::uint8_t bOne;
    std::uint8_t nGroup;
    std::uint8_t bZero;
    std::uint16_t wCode;
    char szName[16];
    std::uint8_t bIsPC;
    std::uint8_t bNamed;
    std::uint8_t bChanged;
    std::uint8_t bRedraw;
    char szText[32];
    std::uint32_t dwPrevious;
    std::uint32_t dwReserved;
};
#pragma pack(pop)

struct RegViewDesc {
    std::int32_t nGroups;
    std::int32_t nItems;
    RegViewGroup* pGroups;
    RegViewItem* pItems;
    void (*pfnGet)(RegViewItem* pItem, std::uint32_t nMode);
    int (*pfnSet)(RegViewItem* pItem, const void* pValue);
};

#pragma pack(push, 4)
struct HostSymbolRecord {
    std::uint32_t dwMask;
    char szName[256];
    std::int64_t nValue;
    std::uint32_t dwReserved;
    std::uint32_t dwFound;
};
#pragma pack(pop)

struct HostFlashSegment {
    std::uint32_t dwStart;
    std::uint32_t dwLength;  // 0 ends the list
    std::uint8_t* pData;
    std::uint32_t dwTotal;
};

struct HostScopeRecord {
    std::uint32_t dwAddress;
    std::uint32_t dwReserved[7];
};

struct HostSerialRecord {
    std::uint32_t dwA;
    std::uint32_t dwB;
    std::uint32_t dwReserved[2];
    void* pData;
};

// ---- the driver's entries -----------------------------------------------------------------------

using PFN_AG_Init = std::uint32_t (*)(std::uint16_t nCode, void* vp);
using PFN_AG_MemAcc = std::uint32_t (*)(std::uint16_t nCode, std::uint8_t* pB, HostAddress* pA, std::uint32_t nMany);
using PFN_AG_AllReg = std::uint32_t (*)(std::uint16_t nCode, void* vp);
using PFN_AG_RegAcc = std::uint32_t (*)(std::uint16_t nCode, std::uint32_t nReg, void* pV);
using PFN_AG_MemAtt = std::uint32_t (*)(std::uint16_t nCode, std::uint32_t nAttr, HostAddress* pA);
using PFN_AG_BpInfo = std::uint32_t (*)(std::uint16_t nCode, std::uint32_t* pA);
using PFN_AG_BreakFunc = HostBreakpoint* (*)(std::uint16_t nCode, std::uint32_t n1, std::uint32_t* pA,
                                             HostBreakpoint* pBp);
using PFN_AG_GoStep = std::uint32_t (*)(std::uint16_t nCode, std::uint32_t nSteps, HostAddress* pA);
using PFN_AG_Serial = std::uint32_t (*)(std::uint16_t nCode, std::uint32_t a, std::uint32_t b, void* vp);
using PFN_AG_HistFunc = std::uint32_t (*)(std::uint32_t n1, std::uint32_t n2, std::uint32_t n3, std::uint32_t n4);
using PFN_EnumHx351 = std::uint32_t (*)(HostProjectRecord* argv, std::uint32_t nCode);
using PFN_DllHx3Cap = std::int32_t (*)(std::uint32_t nCode, void* argv);

// ---- the 32-bit IDE's layout --------------------------------------------------------------------

#if UINTPTR_MAX == 0xFFFFFFFFu
#ifndef _WIN32
static_assert(sizeof(WindowObject) == 20 && offsetof(WindowObject, pUserData) == 16);
#endif
static_assert(sizeof(HostAddress) == 16);
static_assert(offsetof(HostAddress, ErrAdr) == 0x04 && offsetof(HostAddress, nLen) == 0x08);
static_assert(offsetof(HostAddress, wSpare) == 0x0C);
static_assert(offsetof(HostBreakpoint, dwFlags) == 0x08 && offsetof(HostBreakpoint, dwAddress) == 0x0C);
static_assert(offsetof(HostBreakpoint, dwPassCount) == 0x28 && offsetof(HostBreakpoint, pszCommand) == 0x34);
static_assert(offsetof(HostProjectRecord, szDriverPath) == 0x410);
static_assert(offsetof(HostProjectRecord, szOptions) == 0x514);
static_assert(offsetof(HostProjectRecord, pszProjectFile) == 0xA18);
static_assert(offsetof(HostProjectRecord, szOutputBase) == 0xA1C);
static_assert(offsetof(HostProjectRecord, szProjectPath2) == 0xC24);
static_assert(offsetof(HostProjectRecord, szDeviceText) == 0x13D0);
static_assert(offsetof(HostProjectRecord, szChipName) == 0x1410);
static_assert(offsetof(HostCapRecord, pszDriverPath) == 0x04 && offsetof(HostCapRecord, pszOptions) == 0x14);
static_assert(offsetof(HostCapRecord, pszProjectFile) == 0x18);
static_assert(sizeof(HostMemSlot) == 8);
static_assert(sizeof(HostProgressRecord) == 20 && offsetof(HostProgressRecord, pszText) == 16);
static_assert(sizeof(RegViewGroup) == 6 && offsetof(RegViewGroup, pszName) == 2);
static_assert(sizeof(RegViewDesc) == 24 && offsetof(RegViewDesc, pItems) == 12 && offsetof(RegViewDesc, pfnSet) == 20);
static_assert(sizeof(HostFlashSegment) == 16 && offsetof(HostFlashSegment, dwTotal) == 12);
static_assert(sizeof(HostSerialRecord) == 20 && offsetof(HostSerialRecord, pData) == 16);
static_assert(sizeof(HostCallbackResult) == 4);
#endif

// Without pointers: one layout on every build.
static_assert(sizeof(RegViewItem) == 65);
static_assert(offsetof(RegViewItem, wCode) == 3 && offsetof(RegViewItem, szName) == 5);
static_assert(offsetof(RegViewItem, bIsPC) == 21 && offsetof(RegViewItem, szText) == 25);
static_assert(offsetof(RegViewItem, dwPrevious) == 57 && offsetof(RegViewItem, dwReserved) == 61);
static_assert(sizeof(HostSymbolRecord) == 276 && offsetof(HostSymbolRecord, nValue) == 260);
static_assert(offsetof(HostSymbolRecord, dwFound) == 272);
static_assert(sizeof(HostScopeRecord) == 32);

}  // namespace sim::ide
