/*
 * Implements the Windows HID backend. HidClassSysOps forwards each call to SetupAPI, CreateFileW,
 * the HID class functions or overlapped file I/O, so tests can replace them. HidClassBackend lists
 * the present interfaces of the HID interface class and opens only paths with the HID prefix.
 * HidClassDevice owns one handle and turns the HID class's caps into ItemCaps lists. It keeps at
 * most one overlapped read and one write in flight, each with its own manual-reset event and
 * OVERLAPPED. A pending transfer is collected by WaitForTransfer, which then sets the caller's
 * Event; CancelIo and the destructor wait until the system releases any active transfer.
 */
#include "platform/hid/HidClassBackend.h"

#include <algorithm>
#include <cwctype>

#include "platform/runtime/Utf16.h"

namespace platform::hid {

HDEVINFO HidClassSysOps::GetClassDevs(const GUID& guid)
{
    // Only devices present now are listed, and they are listed by interface class rather than by
    // setup class.
    return ::SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
}

BOOL HidClassSysOps::EnumInterfaces(HDEVINFO hList, const GUID& guid, DWORD dwIndex, SP_DEVICE_INTERFACE_DATA* pData)
{
    return ::SetupDiEnumDeviceInterfaces(hList, nullptr, &guid, dwIndex, pData);
}

BOOL HidClassSysOps::GetInterfaceDetail(HDEVINFO hList, SP_DEVICE_INTERFACE_DATA* pData,
                                        SP_DEVICE_INTERFACE_DETAIL_DATA_W* pDetail, DWORD dwSize, DWORD* pdwRequired)
{
    return ::SetupDiGetDeviceInterfaceDetailW(hList, pData, pDetail, dwSize, pdwRequired, nullptr);
}

BOOL HidClassSysOps::DestroyList(HDEVINFO hList) { return ::SetupDiDestroyDeviceInfoList(hList); }

HANDLE HidClassSysOps::Open(const wchar_t* pszPath)
{
    // The share flags keep other openers of the device from being shut out; FILE_FLAG_OVERLAPPED
    // is what lets Read and Write take an OVERLAPPED and return before completion.
    return ::CreateFileW(pszPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
}

BOOL HidClassSysOps::Close(HANDLE h) { return ::CloseHandle(h); }
BOOL HidClassSysOps::GetAttributes(HANDLE h, HIDD_ATTRIBUTES* p) { return ::HidD_GetAttributes(h, p); }
BOOL HidClassSysOps::GetPreparsedData(HANDLE h, PHIDP_PREPARSED_DATA* pp) { return ::HidD_GetPreparsedData(h, pp); }
BOOL HidClassSysOps::FreePreparsedData(PHIDP_PREPARSED_DATA p) { return ::HidD_FreePreparsedData(p); }
NTSTATUS HidClassSysOps::GetCaps(PHIDP_PREPARSED_DATA p, HIDP_CAPS* pCaps) { return ::HidP_GetCaps(p, pCaps); }

NTSTATUS HidClassSysOps::GetButtonCaps(HIDP_REPORT_TYPE type, HIDP_BUTTON_CAPS* pCaps, USHORT* pnCaps,
                                       PHIDP_PREPARSED_DATA p)
{
    return ::HidP_GetButtonCaps(type, pCaps, pnCaps, p);
}

NTSTATUS HidClassSysOps::GetValueCaps(HIDP_REPORT_TYPE type, HIDP_VALUE_CAPS* pCaps, USHORT* pnCaps,
                                      PHIDP_PREPARSED_DATA p)
{
    return ::HidP_GetValueCaps(type, pCaps, pnCaps, p);
}

BOOL HidClassSysOps::Write(HANDLE h, const void* p, DWORD n, OVERLAPPED* pOv)
{
    // With overlapped I/O the byte count is left null here; Finish gets it later from
    // GetOverlappedResult.
    return ::WriteFile(h, p, n, nullptr, pOv);
}

BOOL HidClassSysOps::Read(HANDLE h, void* p, DWORD n, OVERLAPPED* pOv) { return ::ReadFile(h, p, n, nullptr, pOv); }
DWORD HidClassSysOps::LastError() { return ::GetLastError(); }
DWORD HidClassSysOps::Wait(HANDLE hEvent, DWORD dwMs) { return ::WaitForSingleObject(hEvent, dwMs); }

BOOL HidClassSysOps::OverlappedResult(HANDLE h, OVERLAPPED* pOv, DWORD* pdwDone, BOOL bWait)
{
    return ::GetOverlappedResult(h, pOv, pdwDone, bWait);
}

BOOL HidClassSysOps::CancelIo(HANDLE h) { return ::CancelIo(h); }

namespace {

// A device-information list, destroyed with its owner.
class DevInfoList {
public:
    // The list is owned from construction on; INVALID_HANDLE_VALUE, which GetClassDevs returns on
    // failure, is never destroyed.
    DevInfoList(HidClassSysOps& ops, HDEVINFO h) : m_ops(ops), m_h(h) { }
    ~DevInfoList()
    {
        if (m_h != INVALID_HANDLE_VALUE)
            m_ops.DestroyList(m_h);
    }
    DevInfoList(const DevInfoList&) = delete;
    DevInfoList& operator=(const DevInfoList&) = delete;
    HDEVINFO Get() const { return m_h; }

private:
    HidClassSysOps& m_ops;
    HDEVINFO m_h;
};

// A manual-reset event of the system, for one overlapped transfer.
class SystemEvent {
public:
    // Manual reset, initially unsignalled; a null handle on failure makes Start refuse every
    // transfer.
    SystemEvent() : m_h(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) { }
    ~SystemEvent()
    {
        if (m_h)
            ::CloseHandle(m_h);
    }
    SystemEvent(const SystemEvent&) = delete;
    SystemEvent& operator=(const SystemEvent&) = delete;
    HANDLE Get() const { return m_h; }

private:
    HANDLE m_h;
};

// The path of one interface; "" when the system does not give it.
std::wstring InterfacePath(HidClassSysOps& ops, HDEVINFO hList, SP_DEVICE_INTERFACE_DATA& data)
{
    // The first call passes no buffer and only learns the size needed; its expected failure is
    // ignored.
    DWORD dwRequired = 0;
    ops.GetInterfaceDetail(hList, &data, nullptr, 0, &dwRequired);
    const DWORD dwHeader = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath);
    // A size with no room past the header for a path, or one over 64 KiB, is treated as no path.
    if (dwRequired <= dwHeader || dwRequired > 64 * 1024)
        return {};
    // Aligned for the record the system fills; its cbSize is the fixed part's, not the buffer's.
    std::vector<std::uint64_t> buf((dwRequired + 7) / 8 + 1, 0);
    // Example: dwRequired = 100 gives (100 + 7) / 8 + 1 = 13 zeroed words, 104 bytes, which is at
    // least the 100 the system fills.
    auto* pDetail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buf.data());
    pDetail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!ops.GetInterfaceDetail(hList, &data, pDetail, dwRequired, nullptr))
        return {};
    // The terminator search is bounded by the characters the reported size covers past the header;
    // if none is found, all of them are taken.
    const std::size_t nMax = (dwRequired - dwHeader) / sizeof(wchar_t);
    const wchar_t* psz = pDetail->DevicePath;
    return std::wstring(psz, std::find(psz, psz + nMax, L'\0'));
}

// A case-insensitive prefix test: each path character is lowered and compared with the lower-case
// prefix, and the path must be longer than the prefix.
bool IsHidInterfacePath(const std::wstring& path)
{
    static const wchar_t kPrefix[] = L"\\\\?\\hid#";
    // std::size counts the terminating null, so n is the prefix's 8 characters.
    const std::size_t n = std::size(kPrefix) - 1;
    if (path.size() <= n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::towlower(path[i]) != kPrefix[i])
            return false;
    return true;
}

}  // namespace

namespace {

// A button cap becomes one 1-bit field for each usage. Example: a range from 1 to 8 gives
// ReportCount 8; a single usage gives 1, and so does a maximum below the minimum.
ItemCaps ItemOf(const HIDP_BUTTON_CAPS& c)
{
    ItemCaps item;
    item.UsagePage = c.UsagePage;
    item.ReportID = c.ReportID;
    item.IsButton = true;
    item.IsRange = c.IsRange != 0;
    item.Usage = c.IsRange ? c.Range.UsageMin : c.NotRange.Usage;
    item.UsageMax = c.IsRange ? c.Range.UsageMax : c.NotRange.Usage;
    item.BitSize = 1;
    item.ReportCount = static_cast<std::uint16_t>(item.UsageMax >= item.Usage ? item.UsageMax - item.Usage + 1 : 1);
    return item;
}

// A value cap keeps its own bit size and count; a single usage sets UsageMax equal to Usage.
ItemCaps ItemOf(const HIDP_VALUE_CAPS& c)
{
    ItemCaps item;
    item.UsagePage = c.UsagePage;
    item.ReportID = c.ReportID;
    item.IsButton = false;
    item.IsRange = c.IsRange != 0;
    item.Usage = c.IsRange ? c.Range.UsageMin : c.NotRange.Usage;
    item.UsageMax = c.IsRange ? c.Range.UsageMax : c.NotRange.Usage;
    item.BitSize = c.BitSize;
    item.ReportCount = c.ReportCount;
    return item;
}

// The button and value items of one report type, buttons first.
bool AppendItems(HidClassSysOps& ops, PHIDP_PREPARSED_DATA p, HIDP_REPORT_TYPE type, USHORT nButtons, USHORT nValues,
                 std::vector<ItemCaps>& out)
{
    // The counts from HIDP_CAPS size each array. The call writes back how many caps it filled, and
    // std::min keeps the loop within the array even if that count is larger.
    if (nButtons) {
        std::vector<HIDP_BUTTON_CAPS> caps(nButtons);
        USHORT n = nButtons;
        if (ops.GetButtonCaps(type, caps.data(), &n, p) != HIDP_STATUS_SUCCESS)
            return false;
        for (USHORT i = 0; i < std::min(n, nButtons); ++i)
            out.push_back(ItemOf(caps[i]));
    }
    if (nValues) {
        std::vector<HIDP_VALUE_CAPS> caps(nValues);
        USHORT n = nValues;
        if (ops.GetValueCaps(type, caps.data(), &n, p) != HIDP_STATUS_SUCCESS)
            return false;
        for (USHORT i = 0; i < std::min(n, nValues); ++i)
            out.push_back(ItemOf(caps[i]));
    }
    return true;
}

// Copies the top-level caps, then the items of each report type into the list indexed by its
// ReportType value. `out` is assigned only when all three lists were read, so it is unchanged on
// failure.
bool Describe(HidClassSysOps& ops, PHIDP_PREPARSED_DATA p, PreparsedData& out)
{
    HIDP_CAPS caps{};
    if (ops.GetCaps(p, &caps) != HIDP_STATUS_SUCCESS)
        return false;
    PreparsedData result;
    Caps& c = result.caps;
    c.Usage = caps.Usage;
    c.UsagePage = caps.UsagePage;
    c.InputReportByteLength = caps.InputReportByteLength;
    c.OutputReportByteLength = caps.OutputReportByteLength;
    c.FeatureReportByteLength = caps.FeatureReportByteLength;
    c.NumberInputButtonCaps = caps.NumberInputButtonCaps;
    c.NumberInputValueCaps = caps.NumberInputValueCaps;
    c.NumberOutputButtonCaps = caps.NumberOutputButtonCaps;
    c.NumberOutputValueCaps = caps.NumberOutputValueCaps;
    c.NumberFeatureButtonCaps = caps.NumberFeatureButtonCaps;
    c.NumberFeatureValueCaps = caps.NumberFeatureValueCaps;
    if (!AppendItems(ops, p, HidP_Input, caps.NumberInputButtonCaps, caps.NumberInputValueCaps,
                     result.items[static_cast<int>(ReportType::Input)]) ||
        !AppendItems(ops, p, HidP_Output, caps.NumberOutputButtonCaps, caps.NumberOutputValueCaps,
                     result.items[static_cast<int>(ReportType::Output)]) ||
        !AppendItems(ops, p, HidP_Feature, caps.NumberFeatureButtonCaps, caps.NumberFeatureValueCaps,
                     result.items[static_cast<int>(ReportType::Feature)]))
        return false;
    // Reports count as numbered as soon as any item of any type carries a non-zero report ID.
    for (const auto& list : result.items)
        for (const ItemCaps& item : list)
            result.bNumberedReports = result.bNumberedReports || item.ReportID != 0;
    out = std::move(result);
    return true;
}

class HidClassDevice : public Device {
public:
    HidClassDevice(std::shared_ptr<HidClassSysOps> ops, HANDLE h) : m_ops(std::move(ops)), m_h(h) { }
    ~HidClassDevice() override
    {
        // Cancelling first makes the system release any active transfer before the handle closes.
        CancelIo();
        m_ops->Close(m_h);
    }

    bool GetAttributes(Attributes& out) override
    {
        HIDD_ATTRIBUTES a{};
        // HIDD_ATTRIBUTES must carry its own size before the call.
        a.Size = sizeof a;
        if (!m_ops->GetAttributes(m_h, &a))
            return false;
        out.VendorID = a.VendorID;
        out.ProductID = a.ProductID;
        out.VersionNumber = a.VersionNumber;
        return true;
    }

    bool GetPreparsedData(PreparsedData& out) override
    {
        PHIDP_PREPARSED_DATA p = nullptr;
        // A success that still returns no data is treated as failure.
        if (!m_ops->GetPreparsedData(m_h, &p) || !p)
            return false;
        const bool bOk = Describe(*m_ops, p, out);
        // The parsed data is freed whether Describe succeeded or not.
        m_ops->FreePreparsedData(p);
        return bOk;
    }

    IoResult WriteFile(const std::uint8_t* pReport, std::size_t n, Overlapped& ov) override
    {
        // Start takes one non-const pointer for both directions; a write only passes it to Write,
        // which takes a const pointer.
        return Start(m_write, const_cast<std::uint8_t*>(pReport), n, &ov, false);
    }

    IoResult ReadFile(std::uint8_t* pReport, std::size_t n, Overlapped& ov) override
    {
        // A zero-length read is refused, since every report has at least the report ID byte.
        if (n == 0)
            return IoResult::Failed;
        return Start(m_read, pReport, n, &ov, true);
    }

    WaitResult WaitForTransfer(Overlapped& ov, std::uint32_t timeoutMs) override
    {
        // The caller's Overlapped is found by address among the active transfers, the read first.
        Transfer* p = m_read.bActive && m_read.pCaller == &ov ? &m_read
            : m_write.bActive && m_write.pCaller == &ov       ? &m_write
                                                              : nullptr;
        if (!p)
            return ov.pEvent && ov.pEvent->IsSet() ? WaitResult::Signalled : WaitResult::Failed;
        // The wait is on the transfer's own event; Finish then sets the caller's Event.
        const DWORD dw = m_ops->Wait(p->event.Get(), timeoutMs);
        if (dw == WAIT_TIMEOUT)
            return WaitResult::Timeout;
        if (dw != WAIT_OBJECT_0)
            return WaitResult::Failed;
        // The event is signalled, so Finish can collect the result without waiting.
        return Finish(*p, FALSE) == IoResult::Done ? WaitResult::Signalled : WaitResult::Failed;
    }

    void CancelIo() override
    {
        if (!m_read.bActive && !m_write.bActive)
            return;
        m_ops->CancelIo(m_h);
        // The system may still write into the caller's buffer until it has let go of the transfer.
        for (Transfer* p : {&m_read, &m_write})
            if (p->bActive) {
                DWORD dwDone = 0;
                m_ops->OverlappedResult(m_h, &p->ov, &dwDone, TRUE);
                p->bActive = false;
            }
    }

    bool WriteBlocking(const std::uint8_t* pReport, std::size_t n) override
    {
        Transfer t;
        // The local Transfer has its own event and OVERLAPPED, so a blocking call does not touch
        // m_read or m_write.
        return Blocking(t, const_cast<std::uint8_t*>(pReport), n, false);
    }

    bool ReadBlocking(std::uint8_t* pReport, std::size_t n) override
    {
        if (n == 0)
            return false;
        Transfer t;
        return Blocking(t, pReport, n, true);
    }

private:
    // One direction's transfer. bActive runs from a started call until Finish collects it; n is
    // checked against the bytes written; pCaller receives the completion signal.
    struct Transfer {
        SystemEvent event;
        OVERLAPPED ov{};
        bool bActive = false;
        bool bRead = false;
        std::size_t n = 0;
        Overlapped* pCaller = nullptr;
    };

    IoResult Start(Transfer& t, std::uint8_t* p, std::size_t n, Overlapped* pCaller, bool bRead)
    {
        // Refuses a second transfer on the same slot, a length that does not fit a DWORD, or a
        // missing event.
        if (t.bActive || n > MAXDWORD || !t.event.Get())
            return IoResult::Failed;
        ::ResetEvent(t.event.Get());
        // The manual-reset event is reset and the OVERLAPPED cleared before each transfer;
        // otherwise the event would still be signalled from the last one.
        t.ov = OVERLAPPED{};
        t.ov.hEvent = t.event.Get();
        t.bRead = bRead;
        t.n = n;
        t.pCaller = pCaller;
        const DWORD dwLen = static_cast<DWORD>(n);
        const BOOL bDone = bRead ? m_ops->Read(m_h, p, dwLen, &t.ov) : m_ops->Write(m_h, p, dwLen, &t.ov);
        // FALSE with ERROR_IO_PENDING means the transfer started; any other error fails, and the
        // slot stays inactive.
        if (!bDone && m_ops->LastError() != ERROR_IO_PENDING)
            return IoResult::Failed;
        t.bActive = true;
        if (!bDone)
            return IoResult::Pending;
        // A transfer that completed at once still goes through Finish, which gets its byte count
        // and signals the caller.
        return Finish(t, FALSE);
    }

    // Collects a transfer the system has finished; Done signals the caller's event.
    IoResult Finish(Transfer& t, BOOL bWait)
    {
        DWORD dwDone = 0;
        const BOOL bOk = m_ops->OverlappedResult(m_h, &t.ov, &dwDone, bWait);
        t.bActive = false;
        // A write must move all n bytes, so 64 of a 65-byte report fails; a read may return fewer
        // bytes than requested.
        if (!bOk || (!t.bRead && dwDone != t.n))
            return IoResult::Failed;
        // Blocking transfers pass no caller, so only overlapped ones set an Event.
        if (t.pCaller && t.pCaller->pEvent)
            t.pCaller->pEvent->Set();
        return IoResult::Done;
    }

    // If Start leaves the transfer pending, Finish with TRUE blocks until the system completes it,
    // with no time-out.
    bool Blocking(Transfer& t, std::uint8_t* p, std::size_t n, bool bRead)
    {
        const IoResult r = Start(t, p, n, nullptr, bRead);
        if (r != IoResult::Pending)
            return r == IoResult::Done;
        return Finish(t, TRUE) == IoResult::Done;
    }

    std::shared_ptr<HidClassSysOps> m_ops;
    HANDLE m_h;
    Transfer m_read;
    Transfer m_write;
};

}  // namespace

HidClassBackend::HidClassBackend(std::shared_ptr<HidClassSysOps> ops) : m_ops(std::move(ops)) { }

// Indexes interfaces from 0 until EnumInterfaces fails; interfaces without a readable path are
// skipped, and the rest are narrowed to UTF-8 by win::Narrow.
std::vector<std::string> HidClassBackend::EnumerateHidInterfaces()
{
    std::vector<std::string> out;
    GUID guid;
    ::HidD_GetHidGuid(&guid);
    DevInfoList list(*m_ops, m_ops->GetClassDevs(guid));
    // A failed list gives an empty result, not an error.
    if (list.Get() == INVALID_HANDLE_VALUE)
        return out;
    for (DWORD i = 0;; ++i) {
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof data;
        if (!m_ops->EnumInterfaces(list.Get(), guid, i, &data))
            break;
        const std::wstring path = InterfacePath(*m_ops, list.Get(), data);
        if (!path.empty())
            out.push_back(win::Narrow(path));
    }
    return out;
}

std::unique_ptr<Device> HidClassBackend::Open(const std::string& path)
{
    const std::wstring wide = win::Widen(path);
    // Non-HID paths return null before any system call is made.
    if (!IsHidInterfacePath(wide))
        return nullptr;
    const HANDLE h = m_ops->Open(wide.c_str());
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    // The device shares the ops, keeping them alive as long as the device is.
    return std::make_unique<HidClassDevice>(m_ops, h);
}

Backend& SystemBackend()
{
    // Constructed on first use, with the default system ops.
    static HidClassBackend backend;
    return backend;
}

}  // namespace platform::hid
