// CHidDevice: the board's two USB HID interfaces, the data interface (usage page 0xFFA0, usage 1)
// and the command interface (usage page 1, usage 3), with report transfers that time out.
//
// Framing: every report starts with report ID 0 and carries L - 1 payload bytes, L being the
// interface's output (writes) or input (reads) report length; the last report of a write is padded
// with zeros. done grows by L - 1 per report, so it can end above n; reads never copy past n.
//
// Time-outs (1000 ms): a write that times out is cancelled, and after 800 ms (platform::Sleep) the
// device is closed; a read that times out is only cancelled. Either way the transfer fails.
//
// Only devices whose vendor and product ids are those passed to Open are taken.
//
// Globals: g_HidDevice, the one device object, built at load with nothing opened.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "platform/hid/Hid.h"

// The board's USB identification.
inline constexpr WORD HID_ICE_VENDOR_ID = 0x2F4A;
inline constexpr WORD HID_ICE_PRODUCT_ID = 0x4710;
inline constexpr WORD HID_ICE_VERSION = 0x0100;

enum HidInterface : int { HID_DATA_INTERFACE = 0, HID_COMMAND_INTERFACE = 1 };

inline constexpr WORD HID_DATA_USAGE_PAGE = 0xFFA0;
inline constexpr WORD HID_DATA_USAGE = 1;
inline constexpr WORD HID_COMMAND_USAGE_PAGE = 1;
inline constexpr WORD HID_COMMAND_USAGE = 3;
inline constexpr DWORD HID_TIMEOUT_MS = 1000;
inline constexpr DWORD HID_WRITE_TIMEOUT_SETTLE_MS = 800;

// One report item with the status word the item list keeps for it.
struct HidReportItem {
    platform::hid::ItemCaps caps;
    DWORD dwStatus = platform::hid::kHidpStatusSuccess;
};

struct HidInterfaceRecord {
    std::string strPath;
    std::unique_ptr<platform::hid::Device> pDevice;
    BOOL bRead = FALSE;
    BOOL bWrite = FALSE;
    BOOL bOverlapped = FALSE;
    BOOL bExclusive = FALSE;
    platform::hid::PreparsedData preparsed;
    platform::hid::Attributes attributes;
    platform::hid::Caps caps;
    // By platform::hid::ReportType: the report buffer and the report's items.
    std::vector<BYTE> reportBuffer[3];
    std::vector<HidReportItem> items[3];
    BOOL bOpened = FALSE;
};

// The trace hook of the transfer routines ("PENDING Wait OK - Write.\n" and the like); it does
// nothing unless a hook is set.
using HidTraceHook = void (*)(const char* pszText);
void SetHidTraceHook(HidTraceHook pfn);

class CHidDevice {
public:
    CHidDevice() = default;
    ~CHidDevice();
    CHidDevice(const CHidDevice&) = delete;
    CHidDevice& operator=(const CHidDevice&) = delete;

    // Opens the data and the command interface of the board with these vendor and product ids (the
    // version is not compared); TRUE when both are open. nIndex is not used.
    BOOL Open(int nIndex, WORD wVendorId, WORD wProductId, WORD wVersion);
    void Close();
    BOOL IsOpen() const { return m_aInterfaces[0].bOpened && m_aInterfaces[1].bOpened; }

    BOOL WriteReports(HidInterface eIf, const BYTE* pData, int n, int& nDone);
    BOOL ReadReports(HidInterface eIf, BYTE* pBuf, int n, int& nDone);
    // Without overlapped I/O and without a time-out.
    BOOL WriteReportsBlocking(HidInterface eIf, const BYTE* pData, int n, int& nDone);
    BOOL ReadReportsBlocking(HidInterface eIf, BYTE* pBuf, int n, int& nDone);

    const HidInterfaceRecord& Interface(HidInterface eIf) const { return m_aInterfaces[eIf]; }
    DWORD GetTimeout() const { return m_dwTimeoutMs; }

private:
    BOOL OpenInterface(HidInterfaceRecord& rec, const std::string& strPath, WORD wUsagePage, WORD wUsage,
                       WORD wVendorId, WORD wProductId);
    static void CloseInterface(HidInterfaceRecord& rec);
    // Ends one report transfer that started with r: waits for it when pending; a failure closes the
    // device, except a read that timed out, which is only cancelled.
    BOOL FinishTransfer(HidInterfaceRecord& rec, platform::hid::IoResult r, bool bWrite);
    template <class Send>
    BOOL SendReports(HidInterface eIf, const BYTE* pData, int n, int& nDone, Send send);
    template <class Receive>
    BOOL ReceiveReports(HidInterface eIf, BYTE* pBuf, int n, int& nDone, Receive receive);
    // The interface's report length for a transfer, 0 when it cannot carry one.
    int ReportLength(HidInterface eIf, bool bOutput) const;

    HidInterfaceRecord m_aInterfaces[2];
    std::unique_ptr<platform::Event> m_pWriteEvent;
    std::unique_ptr<platform::Event> m_pReadEvent;
    platform::hid::Overlapped m_WriteOverlapped;
    platform::hid::Overlapped m_ReadOverlapped;
    DWORD m_dwTimeoutMs = HID_TIMEOUT_MS;
    BOOL m_bCloseEvents = TRUE;
};

extern CHidDevice g_HidDevice;
