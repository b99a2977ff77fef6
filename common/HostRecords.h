// The IDE's side of the driver interface: the records the IDE passes in or reads, the codes of the
// exported entries, the callback and window-message protocol, and the entries' signatures.
//
// Self-contained (besides the window handles of platform/window/WinHandles.h), so that a program standing
// in for the IDE can include it and nothing else of the driver.
//
// Layout. The offsets are those of the 32-bit IDE and are checked below when pointers are 32 bits wide
// (the test run compiles this header with -m32). A 64-bit build keeps every field in the same order with
// natural pointer widths, so pointer fields and what follows them move. Two places where the IDE keeps
// a pointer in a 32-bit field have a 64-bit equivalent:
//   - AG_GETMEMATT stores the address of an attribute word in HostAddress::Adr; the 64-bit record has
//     an extra trailing field pAttr that receives the full pointer (Adr then holds its low 32 bits,
//     0 when there is no attribute word). Use HostAddressAttr() to read it on either build.
//   - The callback returns the address of a flash segment for code 15; its result type is
//     pointer-wide (HostCallbackResult), which is a 32-bit int on the 32-bit build.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/window/WinHandles.h"

#if UINTPTR_MAX == 0xFFFFFFFFu
#define HX_HOST_ABI_32 1
#else
#define HX_HOST_ABI_32 0
#endif

// ---- codes ---------------------------------------------------------------------------------------

// AG_Init: group = nCode & 0xFF00, item = nCode & 0xFF.
inline constexpr std::uint16_t AG_INITFEATURES = 0x0100;  // connect
inline constexpr std::uint16_t AG_GETFEATURE = 0x0200;    // items 1-7: feature bit (item - 1)
inline constexpr std::uint16_t AG_INITITEM = 0x0300;      // hand-over items
inline constexpr std::uint16_t AG_EXECITEM = 0x0400;

inline constexpr std::uint16_t AG_ITEM_EXTMENU = 7;      // vp: void** receiving the extension-menu table
inline constexpr std::uint16_t AG_ITEM_UPDATEALL = 8;    // vp: HostUpdateAllFn* receiving the update-all function
inline constexpr std::uint16_t AG_ITEM_HOSTDLGWND = 9;   // vp: HWND* holding the IDE's current modeless dialog
inline constexpr std::uint16_t AG_ITEM_PARENTWND = 10;   // vp: the IDE's parent window (HWND)
inline constexpr std::uint16_t AG_ITEM_INSTANCE = 11;    // vp: the driver's instance handle (HINSTANCE)
inline constexpr std::uint16_t AG_ITEM_BPLIST = 14;      // vp: HostBreakpoint** head of the IDE's breakpoint list
inline constexpr std::uint16_t AG_ITEM_PCVAR = 15;       // vp: std::uint32_t* the IDE's current-PC variable
inline constexpr std::uint16_t AG_ITEM_MESSAGE = 17;     // vp: the registered message number, pointer-sized
inline constexpr std::uint16_t AG_ITEM_CALLBACK = 18;    // vp: HostCallbackFn
inline constexpr std::uint16_t AG_ITEM_FLASHERASE = 19;  // prepare the flash and erase
inline constexpr std::uint16_t AG_ITEM_FLASHLOAD = 20;   // program and verify
inline constexpr std::uint16_t AG_UNINIT = 12;           // with AG_EXECITEM
inline constexpr std::uint16_t AG_RESET = 13;            // with AG_EXECITEM

// AG_MemAcc, AG_AllReg, AG_RegAcc codes; AG_MemAtt codes; AG_GoStep codes.
inline constexpr std::uint16_t AG_READ = 1;
inline constexpr std::uint16_t AG_WRITE = 2;
inline constexpr std::uint16_t AG_WROPC = 3;
inline constexpr std::uint16_t AG_RDOPC = 4;
inline constexpr std::uint16_t AG_MEMMAP = 1;
inline constexpr std::uint16_t AG_GETMEMATT = 2;
inline constexpr std::uint16_t AG_SETMEMATT = 3;
inline constexpr std::uint16_t AG_GOSTEP_STOP = 1;
inline constexpr std::uint16_t AG_GOSTEP_STEPS = 2;
inline constexpr std::uint16_t AG_GOSTEP_TOADDR = 3;
inline constexpr std::uint16_t AG_GOSTEP_FOREVER = 4;
// AG_RegAcc register numbers besides R0-R7 (0-7).
inline constexpr std::uint32_t AG_REG_ACC = 0x14;
inline constexpr std::uint32_t AG_REG_DPTR = 0x18;
inline constexpr std::uint32_t AG_REG_PC = 0x500;

// Results.
inline constexpr std::uint32_t AG_OK = 0;
inline constexpr std::uint32_t AG_REFUSED = 1;
inline constexpr std::uint32_t AG_READFAILED = 2;
inline constexpr std::uint32_t AG_BADCODE = 3;
inline constexpr std::uint32_t AG_WRITEFAILED = 5;
inline constexpr std::uint32_t AG_NOATTRIBUTE = 0x80000000u;  // AG_BpInfo: the address has no attribute word
inline constexpr std::uint32_t HOST_TARGET_8051 = 8051;       // EnumHx351 code 2, DllHx3Cap code 2

// Memory spaces: the top byte of an address.
inline constexpr std::uint8_t HOST_SPACE_XDATA = 0x01;
inline constexpr std::uint8_t HOST_SPACE_DATA = 0xF0;  // DATA below 0x80, SFR from 0x80
inline constexpr std::uint8_t HOST_SPACE_IDATA = 0xF3;
inline constexpr std::uint8_t HOST_SPACE_PDATA = 0xFE;
inline constexpr std::uint8_t HOST_SPACE_CODE = 0xFF;

// Attribute word bits of the memory slots.
inline constexpr std::uint16_t HOST_ATTR_BREAK = 0x0008;     // execution breakpoint set
inline constexpr std::uint16_t HOST_ATTR_BREAKOFF = 0x0040;  // breakpoint present but disabled
inline constexpr std::uint16_t HOST_ATTR_VALID = 0x8000;     // the data byte is a valid cached copy

// Callback codes (the IDE's callback is called with (code, arg)).
inline constexpr int HOST_CB_PROGRESS = 2;   // arg: HostProgressRecord*
inline constexpr int HOST_CB_REGVIEW = 3;    // arg: RegViewDesc*
inline constexpr int HOST_CB_COMMAND = 4;    // arg: char* command text; the IDE runs it
inline constexpr int HOST_CB_SYMBOL = 11;    // arg: HostSymbolRecord*; the IDE fills it
inline constexpr int HOST_CB_MEMSLOTS = 12;  // arg: HostMemSlot[HOST_MEM_SLOT_COUNT]; the IDE maps with AG_MEMMAP
inline constexpr int HOST_CB_FLASHSEGMENT =
    15;                                      // arg: null or the previous segment; result: the next HostFlashSegment*
inline constexpr int HOST_CB_SCOPE = 21;     // arg: HostScopeRecord*
inline constexpr int HOST_CB_FUNCLIST = 22;  // arg: HostFunctionRecord*; non-zero while an entry was returned

// wParam of the registered message sent to the IDE's parent window.
inline constexpr std::uint32_t HOST_MSG_SERIAL = 3;        // SendMessage, lParam: HostSerialRecord*
inline constexpr std::uint32_t HOST_MSG_DISCONNECTED = 5;  // PostMessage, lParam 0: disconnected, or a connect failed
inline constexpr std::uint32_t HOST_MSG_FLASHTEXT = 6;     // SendMessage, lParam: char* text during a flash download
inline constexpr std::uint32_t HOST_MSG_TEXT = 12;         // SendMessage, lParam: char* output text

inline constexpr std::size_t HOST_MEM_SLOT_COUNT = 514;   // 0-255 code banks, 256-511 XDATA, 512 SFR, 513 DATA
inline constexpr std::size_t HOST_MEM_SLOT_SIZE = 65540;  // bytes and attribute words of a mapped slot

// The option text the driver writes back into a capability record is at most three numbers with their
// prefixes ("-S%d -B%d -O%d"); the IDE's buffer holds at least this many bytes.
inline constexpr std::size_t HOST_OPTION_TEXT_MIN = 64;

// ---- records ------------------------------------------------------------------------------------

using HostCallbackResult = std::intptr_t;
using HostCallbackFn = HostCallbackResult (*)(int nCode, void* pArg);
using HostUpdateAllFn = void (*)();

// An address the IDE passes with memory requests.
struct HostAddress {
    std::uint32_t Adr;     // space << 24 | bank << 16 | offset
    std::uint32_t ErrAdr;  // result: 0, or the address that failed
    std::uint32_t nLen;
    std::uint16_t wSpare;  // not touched by the driver
#if !HX_HOST_ABI_32
    std::uint16_t* pAttr;  // AG_GETMEMATT result on 64-bit builds
#endif
};

inline void HostAddressSetAttr(HostAddress& a, std::uint16_t* pAttr)
{
    a.Adr = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pAttr));
#if !HX_HOST_ABI_32
    a.pAttr = pAttr;
#endif
}

inline std::uint16_t* HostAddressAttr(const HostAddress& a)
{
#if HX_HOST_ABI_32
    return reinterpret_cast<std::uint16_t*>(static_cast<std::uintptr_t>(a.Adr));
#else
    return a.pAttr;
#endif
}

// A node of the IDE's breakpoint list; the driver reads these fields and writes only dwPassCount.
struct HostBreakpoint {
    HostBreakpoint* pNext;
    std::uint32_t dwReserved04;
    std::uint32_t dwFlags;    // bits 0-3 kind (0 execution, 1 and 2 conditional); bit 4 enabled
    std::uint32_t dwAddress;  // a full host address
    std::uint32_t dwReserved10[6];
    std::uint32_t dwPassCount;
    std::uint32_t dwReserved2C[2];
    char* pszCommand;  // null when there is none
};
inline constexpr std::uint32_t HOST_BP_KIND_MASK = 0x0F;
inline constexpr std::uint32_t HOST_BP_ENABLED = 0x10;

// The IDE's project record (EnumHx351 code 2; DllHx3Cap codes 2, 100 and 0x6D). Text fields are
// NUL-terminated within their size when the IDE fills them; readers bound them by their size.
struct HostProjectRecord {
    std::uint8_t abReserved000[0x410];
    char szDriverPath[0x104];    // the driver library's full path
    char szOptions[0x504];       // the driver option string
    char* pszProjectFile;        // the project file path
    char szOutputBase[0x208];    // output folder plus output name, without extension
    char szProjectPath2[0x104];  // a second project path
    std::uint8_t abReserved[0x6A8];
    char szDeviceText[0x40];
    char szChipName[0x40];  // the selected chip
};

// The IDE's capability record (DllHx3Cap codes 1 and 0x6E).
struct HostCapRecord {
    std::uint32_t dwReserved00;
    char* pszDriverPath;
    std::uint32_t dwReserved08[3];
    char* pszOptions;      // the driver option string; at least HOST_OPTION_TEXT_MIN bytes
    char* pszProjectFile;  // a project-side file ending ".cfg" or ".fnc"
};

// One memory slot handed over with callback 12: an image and its attribute words, both null until the
// IDE maps the slot (AG_MEMMAP).
struct HostMemSlot {
    std::uint8_t* pData;
    std::uint16_t* pAttr;
};

// Extension menu (AG_ITEM_EXTMENU): rows up to the one of kind -1.
struct ExtMenuDialog;
struct ExtMenuRow {
    std::int32_t nKind;  // 1 a menu item, -1 the end of the table
    const char* pszText;
    void (*pfnHandler)(ExtMenuRow* pRow);
    std::int32_t nReserved0;
    std::int32_t nReserved1;
    ExtMenuDialog* pDialog;
};
inline constexpr std::int32_t EXTMENU_ITEM = 1;
inline constexpr std::int32_t EXTMENU_END = -1;

struct ExtMenuDialog {
    std::int32_t nOpen;
    HWND hWnd;  // the open dialog, 0 while closed
    void* pfnDlgProc;
    RECT rcPlace;  // -1, -1, -1, -1 while no placement is kept
    void (*pfnUpdate)();
    void (*pfnClose)(ExtMenuDialog* pDialog);
    std::int32_t nReserved;
};

// Callback 2: the progress reporter's record.
struct HostProgressRecord {
    std::int32_t nState;  // 1 a new text, 2 finished, 3 a new percentage
    std::int32_t nPercent;
    std::int32_t nMin;
    std::int32_t nMax;
    const char* pszText;
};

// Callback 3: the register view.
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

using RegGetFn = void (*)(RegViewItem* pItem, std::uint32_t nMode);
using RegSetFn = int (*)(RegViewItem* pItem, const void* pValue);

struct RegViewDesc {
    std::int32_t nGroups;
    std::int32_t nItems;
    RegViewGroup* pGroups;
    RegViewItem* pItems;
    RegGetFn pfnGet;
    RegSetFn pfnSet;
};

// Callback 11: a symbol look-up the IDE fills.
#pragma pack(push, 4)
struct HostSymbolRecord {
    std::uint32_t dwMask;  // always 0x20F
    char szName[256];
    std::int64_t nValue;  // the symbol's address, memory space in bits 24-31
    std::uint32_t dwReserved;
    std::uint32_t dwFound;  // non-zero when the symbol was found
};
#pragma pack(pop)

// Callback 15: the IDE's flash segments; a segment of length 0 ends the list.
struct HostFlashSegment {
    std::uint32_t dwStart;
    std::uint32_t dwLength;
    std::uint8_t* pData;
    std::uint32_t dwTotal;  // bytes of all segments
};

// Callback 21: the scope record after a reset or a halt.
struct HostScopeRecord {
    std::uint32_t dwAddress;
    std::uint32_t dwReserved[7];
};

// Callback 22: one entry of the IDE's function list.
struct HostFunctionRecord {
    const char* pszModule;
    const char* pszFile;
    const char* pszFunction;
    std::uint32_t dwLowPC;
    std::uint32_t dwHighPC;
    std::uint32_t dwReserved[4];
};

// wParam 3: the record AG_Serial sends.
struct HostSerialRecord {
    std::uint32_t dwA;
    std::uint32_t dwB;
    std::uint32_t dwReserved[2];
    void* pData;
};

// ---- exported entries ----------------------------------------------------------------------------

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

// ---- layout of the 32-bit IDE --------------------------------------------------------------------

#if HX_HOST_ABI_32
static_assert(sizeof(HostAddress) == 16 && offsetof(HostAddress, ErrAdr) == 4 && offsetof(HostAddress, nLen) == 8 &&
              offsetof(HostAddress, wSpare) == 12);
static_assert(offsetof(HostBreakpoint, dwFlags) == 0x08 && offsetof(HostBreakpoint, dwAddress) == 0x0C &&
              offsetof(HostBreakpoint, dwPassCount) == 0x28 && offsetof(HostBreakpoint, pszCommand) == 0x34);
static_assert(offsetof(HostProjectRecord, szDriverPath) == 0x410 && offsetof(HostProjectRecord, szOptions) == 0x514 &&
              offsetof(HostProjectRecord, pszProjectFile) == 0xA18 &&
              offsetof(HostProjectRecord, szOutputBase) == 0xA1C &&
              offsetof(HostProjectRecord, szProjectPath2) == 0xC24 &&
              offsetof(HostProjectRecord, szDeviceText) == 0x13D0 && offsetof(HostProjectRecord, szChipName) == 0x1410);
static_assert(offsetof(HostCapRecord, pszDriverPath) == 0x04 && offsetof(HostCapRecord, pszOptions) == 0x14 &&
              offsetof(HostCapRecord, pszProjectFile) == 0x18);
static_assert(sizeof(HostMemSlot) == 8);
static_assert(sizeof(ExtMenuRow) == 24 && offsetof(ExtMenuRow, pDialog) == 20);
static_assert(sizeof(ExtMenuDialog) == 40 && offsetof(ExtMenuDialog, rcPlace) == 12 &&
              offsetof(ExtMenuDialog, pfnUpdate) == 28 && offsetof(ExtMenuDialog, pfnClose) == 32);
static_assert(sizeof(HostProgressRecord) == 20);
static_assert(sizeof(RegViewGroup) == 6);
static_assert(sizeof(RegViewDesc) == 24);
static_assert(sizeof(HostFlashSegment) == 16);
static_assert(sizeof(HostFunctionRecord) == 36 && offsetof(HostFunctionRecord, dwLowPC) == 12);
static_assert(sizeof(HostSerialRecord) == 20 && offsetof(HostSerialRecord, pData) == 16);
static_assert(sizeof(HostCallbackResult) == 4);
#endif

// Records without pointers have one layout on every build.
static_assert(sizeof(RegViewItem) == 65 && offsetof(RegViewItem, wCode) == 3 && offsetof(RegViewItem, szName) == 5 &&
              offsetof(RegViewItem, bIsPC) == 21 && offsetof(RegViewItem, szText) == 25 &&
              offsetof(RegViewItem, dwPrevious) == 57 && offsetof(RegViewItem, dwReserved) == 61);
static_assert(sizeof(HostSymbolRecord) == 276 && offsetof(HostSymbolRecord, nValue) == 260 &&
              offsetof(HostSymbolRecord, dwFound) == 272);
