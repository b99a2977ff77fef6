/*
 * Opens a board as two HID interfaces, data and command, chosen from the system's list by vendor
 * and product id and by usage page and usage. It moves byte streams through either interface as
 * fixed-length reports that start with report ID 0. Open fills the two interface records through
 * OpenInterface. Transfers go through SendReports or ReceiveReports, which cut the stream into
 * reports and then either wait on overlapped I/O through FinishTransfer or block. One write event
 * and one read event serve both interfaces, and a failed transfer, or a write that times out,
 * closes both interfaces.
 */
#include "ice/dormant/HidDevice.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/Clock.h"

CHidDevice g_HidDevice;

namespace {

// Atomic, so a hook set by SetHidTraceHook while transfers run is read whole; null means no
// tracing.
std::atomic<HidTraceHook> g_pfnTrace{nullptr};

void Trace(const char* pszText)
{
    if (HidTraceHook pfn = g_pfnTrace.load())
        pfn(pszText);
}

constexpr int kInput = static_cast<int>(platform::hid::ReportType::Input);
constexpr int kOutput = static_cast<int>(platform::hid::ReportType::Output);

// Report ID 0, then the next payload bytes, zeros after the end.
void FillReport(std::vector<BYTE>& report, const BYTE* pData, int nLeft)
{
    // Expects a report of at least two bytes, which ReportLength ensures. With a 65-byte report
    // and nLeft 10, byte 0 is 0, bytes 1 to 10 hold the data and bytes 11 to 64 are zeros.
    const size_t nTake = std::min(report.size() - 1, static_cast<size_t>(nLeft));
    report[0] = 0;
    std::memcpy(report.data() + 1, pData, nTake);
    std::fill(report.begin() + 1 + static_cast<std::ptrdiff_t>(nTake), report.end(), 0);
}

// Copies the report's payload, never more than nLeft bytes; the count copied.
int TakeReport(const std::vector<BYTE>& report, BYTE* pBuf, int nLeft)
{
    // A 65-byte report gives 64 bytes when nLeft is 100 and 10 bytes when nLeft is 10; the rest of
    // the last report is dropped.
    const size_t nTake = std::min(report.size() - 1, static_cast<size_t>(nLeft));
    std::memcpy(pBuf, report.data() + 1, nTake);
    return static_cast<int>(nTake);
}

}  // namespace

void SetHidTraceHook(HidTraceHook pfn) { g_pfnTrace = pfn; }

CHidDevice::~CHidDevice() { Close(); }

BOOL CHidDevice::Open(int /*nIndex*/, WORD wVendorId, WORD wProductId, WORD /*wVersion*/)
{
    Close();
    // Each Open restores the default timeout and lets Close free the events.
    m_dwTimeoutMs = HID_TIMEOUT_MS;
    m_bCloseEvents = TRUE;
    HidInterfaceRecord& data = m_aInterfaces[HID_DATA_INTERFACE];
    HidInterfaceRecord& cmd = m_aInterfaces[HID_COMMAND_INTERFACE];
    for (const std::string& strPath : platform::hid::EnumerateHidInterfaces()) {
        // While the data interface is not open, each path is tried as data first, and as command
        // only when it is not the data interface; once data is open, the loop ends at the first
        // command interface found.
        if (!data.bOpened) {
            if (OpenInterface(data, strPath, HID_DATA_USAGE_PAGE, HID_DATA_USAGE, wVendorId, wProductId)) {
                if (cmd.bOpened)
                    break;
                continue;
            }
            if (cmd.bOpened)
                break;
            OpenInterface(cmd, strPath, HID_COMMAND_USAGE_PAGE, HID_COMMAND_USAGE, wVendorId, wProductId);
        } else if (OpenInterface(cmd, strPath, HID_COMMAND_USAGE_PAGE, HID_COMMAND_USAGE, wVendorId, wProductId)) {
            break;
        }
    }
    if (IsOpen())
        return TRUE;
    // One interface alone serves nothing: leave no handle open.
    Close();
    return FALSE;
}

BOOL CHidDevice::OpenInterface(HidInterfaceRecord& rec, const std::string& strPath, WORD wUsagePage, WORD wUsage,
                               WORD wVendorId, WORD wProductId)
{
    std::unique_ptr<platform::hid::Device> pDevice = platform::hid::OpenHidDevice(strPath);
    // Every check below returns before rec is touched, so a path that does not match leaves an
    // already opened record as it was.
    if (!pDevice)
        return FALSE;
    platform::hid::Attributes attributes;
    if (!pDevice->GetAttributes(attributes))
        return FALSE;
    if (attributes.VendorID != wVendorId || attributes.ProductID != wProductId)
        return FALSE;
    platform::hid::PreparsedData preparsed;
    if (!pDevice->GetPreparsedData(preparsed))
        return FALSE;
    if (preparsed.caps.UsagePage != wUsagePage || preparsed.caps.Usage != wUsage)
        return FALSE;

    CloseInterface(rec);
    rec.strPath = strPath;
    rec.pDevice = std::move(pDevice);
    rec.bRead = TRUE;
    rec.bWrite = TRUE;
    rec.bOverlapped = TRUE;
    rec.bExclusive = FALSE;
    rec.attributes = attributes;
    rec.caps = preparsed.caps;
    // The buffers take the lengths the caps give, so each transfer moves one whole report.
    const WORD awLength[3] = {preparsed.caps.InputReportByteLength, preparsed.caps.OutputReportByteLength,
                              preparsed.caps.FeatureReportByteLength};
    for (int t = 0; t < 3; ++t) {
        rec.reportBuffer[t].assign(awLength[t], 0);
        for (const platform::hid::ItemCaps& item : preparsed.items[t])
            rec.items[t].push_back({item});
    }
    rec.preparsed = std::move(preparsed);
    rec.bOpened = TRUE;

    // Made again for every interface opened, so the second interface's events replace the first's;
    // FinishTransfer resets them after each transfer.
    m_pWriteEvent = std::make_unique<platform::Event>(true, false);
    m_pReadEvent = std::make_unique<platform::Event>(true, false);
    m_WriteOverlapped.pEvent = m_pWriteEvent.get();
    m_ReadOverlapped.pEvent = m_pReadEvent.get();
    return TRUE;
}

void CHidDevice::CloseInterface(HidInterfaceRecord& rec) { rec = HidInterfaceRecord(); }

void CHidDevice::Close()
{
    CloseInterface(m_aInterfaces[HID_DATA_INTERFACE]);
    CloseInterface(m_aInterfaces[HID_COMMAND_INTERFACE]);
    // The overlapped records drop their pointers before the events go, so none points at a freed
    // event.
    if (m_bCloseEvents) {
        m_WriteOverlapped.pEvent = nullptr;
        m_ReadOverlapped.pEvent = nullptr;
        m_pWriteEvent.reset();
        m_pReadEvent.reset();
    }
}

int CHidDevice::ReportLength(HidInterface eIf, bool bOutput) const
{
    if (eIf != HID_DATA_INTERFACE && eIf != HID_COMMAND_INTERFACE)
        return 0;
    const HidInterfaceRecord& rec = m_aInterfaces[eIf];
    if (!rec.bOpened)
        return 0;
    const int nLen = bOutput ? rec.caps.OutputReportByteLength : rec.caps.InputReportByteLength;
    // A report must carry a payload byte after its ID, or a transfer would never end.
    return nLen >= 2 ? nLen : 0;
}

BOOL CHidDevice::FinishTransfer(HidInterfaceRecord& rec, platform::hid::IoResult r, bool bWrite)
{
    platform::hid::Overlapped& ov = bWrite ? m_WriteOverlapped : m_ReadOverlapped;
    // A failed start closes both interfaces, not just this one.
    if (r == platform::hid::IoResult::Failed) {
        Close();
        return FALSE;
    }
    // When the transfer is pending, it waits at most m_dwTimeoutMs. A read that times out is
    // cancelled but leaves the device open; a write is cancelled, given
    // HID_WRITE_TIMEOUT_SETTLE_MS and then closes the device.
    if (r == platform::hid::IoResult::Pending) {
        switch (rec.pDevice->WaitForTransfer(ov, m_dwTimeoutMs)) {
        case platform::hid::WaitResult::Signalled:
            Trace(bWrite ? "PENDING Wait OK - Write.\n" : "PENDING Wait OK - Read.\n");
            break;
        case platform::hid::WaitResult::Timeout:
            Trace(bWrite ? "PENDING Wait time out - Write.\n" : "PENDING Wait time out - Read.\n");
            rec.pDevice->CancelIo();
            if (bWrite) {
                platform::Sleep(HID_WRITE_TIMEOUT_SETTLE_MS);
                Close();
            }
            return FALSE;
        default:
            Trace(bWrite ? "PENDING Wait Unknown Error - Write.\n" : "PENDING Wait Unknown Error - Read.\n");
            Close();
            return FALSE;
        }
    }
    // Reset after every finished transfer, so the next wait does not return on a signal left from
    // this one.
    if (ov.pEvent)
        ov.pEvent->Reset();
    return TRUE;
}

// The report loops: each report carries L - 1 payload bytes after report ID 0, so nDone grows by L - 1
// and can end above n; `send` and `receive` move one whole report.
template <class Send>
BOOL CHidDevice::SendReports(HidInterface eIf, const BYTE* pData, int n, int& nDone, Send send)
{
    nDone = 0;
    const int nLen = ReportLength(eIf, true);
    // Refused with nDone 0 when there is no usable report, the count is negative, or data is
    // missing for n above 0; an n of 0 sends nothing and succeeds.
    if (nLen == 0 || n < 0 || (n > 0 && !pData))
        return FALSE;
    HidInterfaceRecord& rec = m_aInterfaces[eIf];
    std::vector<BYTE>& report = rec.reportBuffer[kOutput];
    while (nDone < n) {
        FillReport(report, pData + nDone, n - nDone);
        if (!send(rec, report))
            return FALSE;
        // With L = 65 and n = 100, the reports carry 64 bytes, then 36 bytes and 28 zeros, and
        // nDone reads 64, then 128.
        nDone += nLen - 1;
    }
    return TRUE;
}

template <class Receive>
BOOL CHidDevice::ReceiveReports(HidInterface eIf, BYTE* pBuf, int n, int& nDone, Receive receive)
{
    nDone = 0;
    const int nLen = ReportLength(eIf, false);
    if (nLen == 0 || n < 0 || (n > 0 && !pBuf))
        return FALSE;
    HidInterfaceRecord& rec = m_aInterfaces[eIf];
    std::vector<BYTE>& report = rec.reportBuffer[kInput];
    // nCopied keeps the writes into pBuf within n while nDone counts whole reports; with L = 65
    // and n = 100, the second report gives 36 of its 64 bytes and nDone ends at 128.
    int nCopied = 0;
    while (nDone < n) {
        if (!receive(rec, report))
            return FALSE;
        nCopied += TakeReport(report, pBuf + nCopied, n - nCopied);
        nDone += nLen - 1;
    }
    return TRUE;
}

BOOL CHidDevice::WriteReports(HidInterface eIf, const BYTE* pData, int n, int& nDone)
{
    return SendReports(eIf, pData, n, nDone, [this](HidInterfaceRecord& rec, std::vector<BYTE>& report) {
        return FinishTransfer(rec, rec.pDevice->WriteFile(report.data(), report.size(), m_WriteOverlapped), true);
    });
}

BOOL CHidDevice::ReadReports(HidInterface eIf, BYTE* pBuf, int n, int& nDone)
{
    return ReceiveReports(eIf, pBuf, n, nDone, [this](HidInterfaceRecord& rec, std::vector<BYTE>& report) {
        return FinishTransfer(rec, rec.pDevice->ReadFile(report.data(), report.size(), m_ReadOverlapped), false);
    });
}

BOOL CHidDevice::WriteReportsBlocking(HidInterface eIf, const BYTE* pData, int n, int& nDone)
{
    // Blocking: no timeout applies, and a failure only returns FALSE, leaving the device open.
    return SendReports(eIf, pData, n, nDone, [](HidInterfaceRecord& rec, std::vector<BYTE>& report) {
        return rec.pDevice->WriteBlocking(report.data(), report.size()) != 0;
    });
}

BOOL CHidDevice::ReadReportsBlocking(HidInterface eIf, BYTE* pBuf, int n, int& nDone)
{
    return ReceiveReports(eIf, pBuf, n, nDone, [](HidInterfaceRecord& rec, std::vector<BYTE>& report) {
        return rec.pDevice->ReadBlocking(report.data(), report.size()) != 0;
    });
}
