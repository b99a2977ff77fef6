// The HID backend on Windows, on stand-ins for the device-setup and HID class calls: the interface
// paths, what may be opened, attributes and item lists, and the overlapped transfers.
#include "platform/hid/HidClassBackend.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Event.h"

using namespace platform::hid;

namespace {

// Fixed pointer values the overrides hand out; EnumInterfaces checks the list handle and
// FreePreparsedData the preparsed pointer, so the backend must pass back exactly what it was
// given.
const HDEVINFO kList = reinterpret_cast<HDEVINFO>(std::uintptr_t{0x50});
const HANDLE kDevice = reinterpret_cast<HANDLE>(std::uintptr_t{0x200});
const auto kPreparsed = reinterpret_cast<PHIDP_PREPARSED_DATA>(std::uintptr_t{0x300});

// Implements HidClassSysOps from its public fields: some fields decide what the next call answers,
// the rest record what the backend asked, and each test sets the first kind and reads the second
// between calls. The backend gets it through a shared_ptr while the test keeps its own pointer to
// adjust it.
class CFakeHidOps : public HidClassSysOps {
public:
    // Device set-up.
    bool bListFails = false;
    std::vector<std::wstring> vecPaths;  // L"" : the detail call fails for that interface
    int nDestroyed = 0;
    // Files.
    std::vector<std::wstring> vecOpened;
    bool bOpenFails = false;
    std::vector<HANDLE> vecClosed;
    // The HID class.
    HIDP_CAPS caps{};
    // Indexed by the HIDP_REPORT_TYPE value (input, output, feature), which GetButtonCaps and
    // GetValueCaps use directly.
    std::vector<HIDP_BUTTON_CAPS> vecButtons[3];
    std::vector<HIDP_VALUE_CAPS> vecValues[3];
    bool bCapsFail = false;
    int nFreed = 0;
    // Transfers: how the next one starts, and how it ends.
    enum class Start { Done, Pending, Fail } start = Start::Done;
    DWORD dwDone = ~0u;  // bytes the system reports done; ~0u: all
    BOOL bResult = TRUE;
    DWORD dwWait = WAIT_OBJECT_0;
    std::vector<std::vector<BYTE>> vecWritten;
    std::vector<BOOL> vecResultWaits;  // bWait of each OverlappedResult
    std::vector<DWORD> vecWaitMs;
    int nCancels = 0;
    // Length of the last Read or Write, which OverlappedResult reports when dwDone is ~0u.
    DWORD dwLastLen = 0;

    HDEVINFO GetClassDevs(const GUID&) override { return bListFails ? INVALID_HANDLE_VALUE : kList; }
    // Keeps the index in Reserved so GetInterfaceDetail can find the path; FALSE past the end of
    // vecPaths ends the enumeration.
    BOOL EnumInterfaces(HDEVINFO h, const GUID&, DWORD i, SP_DEVICE_INTERFACE_DATA* p) override
    {
        EXPECT_EQ(h, kList);
        EXPECT_EQ(p->cbSize, sizeof(SP_DEVICE_INTERFACE_DATA));
        if (i >= vecPaths.size())
            return FALSE;
        p->Reserved = i;
        return TRUE;
    }
    // Answers the usual two calls: the size query gets the needed bytes through pdwRequired and
    // FALSE, and the real call fills DevicePath only if the buffer holds the header plus the path
    // and its terminator, (n + 1) * 2 bytes, so 22 for a 10-character path. cbSize must be the
    // size of the structure itself, not of the buffer.
    BOOL GetInterfaceDetail(HDEVINFO, SP_DEVICE_INTERFACE_DATA* pData, SP_DEVICE_INTERFACE_DETAIL_DATA_W* pDetail,
                            DWORD dwSize, DWORD* pdwRequired) override
    {
        const std::wstring& path = vecPaths[pData->Reserved];
        if (path.empty())
            return FALSE;
        const DWORD dwNeed = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) + (path.size() + 1) * 2;
        if (pdwRequired)
            *pdwRequired = dwNeed;
        if (!pDetail || dwSize < dwNeed || pDetail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
            return FALSE;
        std::memcpy(pDetail->DevicePath, path.c_str(), (path.size() + 1) * 2);
        return TRUE;
    }
    BOOL DestroyList(HDEVINFO) override { return ++nDestroyed; }
    HANDLE Open(const wchar_t* psz) override
    {
        vecOpened.push_back(psz);
        return bOpenFails ? INVALID_HANDLE_VALUE : kDevice;
    }
    BOOL Close(HANDLE h) override
    {
        vecClosed.push_back(h);
        return TRUE;
    }
    BOOL GetAttributes(HANDLE, HIDD_ATTRIBUTES* p) override
    {
        if (p->Size != sizeof(HIDD_ATTRIBUTES))
            return FALSE;
        p->VendorID = 0x1234;
        p->ProductID = 0x5678;
        p->VersionNumber = 0x0102;
        return TRUE;
    }
    BOOL GetPreparsedData(HANDLE, PHIDP_PREPARSED_DATA* pp) override
    {
        *pp = kPreparsed;
        return TRUE;
    }
    BOOL FreePreparsedData(PHIDP_PREPARSED_DATA p) override
    {
        EXPECT_EQ(p, kPreparsed);
        return ++nFreed;
    }
    NTSTATUS GetCaps(PHIDP_PREPARSED_DATA, HIDP_CAPS* p) override
    {
        *p = caps;
        // bCapsFail turns the status into a failure while the caps are still copied.
        return bCapsFail ? HIDP_STATUS_INVALID_PREPARSED_DATA : HIDP_STATUS_SUCCESS;
    }
    NTSTATUS GetButtonCaps(HIDP_REPORT_TYPE t, HIDP_BUTTON_CAPS* p, USHORT* pn, PHIDP_PREPARSED_DATA) override
    {
        // Checks that the backend's buffer holds at least the whole list before copying, then
        // writes back the count actually given.
        const auto& v = vecButtons[t];
        EXPECT_GE(*pn, v.size());
        std::copy(v.begin(), v.end(), p);
        *pn = static_cast<USHORT>(v.size());
        return HIDP_STATUS_SUCCESS;
    }
    NTSTATUS GetValueCaps(HIDP_REPORT_TYPE t, HIDP_VALUE_CAPS* p, USHORT* pn, PHIDP_PREPARSED_DATA) override
    {
        const auto& v = vecValues[t];
        EXPECT_GE(*pn, v.size());
        std::copy(v.begin(), v.end(), p);
        *pn = static_cast<USHORT>(v.size());
        return HIDP_STATUS_SUCCESS;
    }
    // Writes are kept byte for byte and reads filled with 0xAB, so the tests can see data move;
    // only Start::Done reports completion at once.
    BOOL Transfer(void* p, DWORD n, OVERLAPPED* pOv, bool bWrite)
    {
        EXPECT_NE(pOv->hEvent, nullptr);
        dwLastLen = n;
        if (bWrite)
            vecWritten.emplace_back(static_cast<BYTE*>(p), static_cast<BYTE*>(p) + n);
        else
            std::memset(p, 0xAB, n);
        return start == Start::Done;
    }
    BOOL Write(HANDLE, const void* p, DWORD n, OVERLAPPED* pOv) override
    {
        return Transfer(const_cast<void*>(p), n, pOv, true);
    }
    BOOL Read(HANDLE, void* p, DWORD n, OVERLAPPED* pOv) override { return Transfer(p, n, pOv, false); }
    DWORD LastError() override { return start == Start::Pending ? ERROR_IO_PENDING : ERROR_GEN_FAILURE; }
    DWORD Wait(HANDLE, DWORD ms) override
    {
        vecWaitMs.push_back(ms);
        return dwWait;
    }
    // Records whether the backend asked to block, and reports dwDone bytes, or the whole last
    // length when dwDone is ~0u.
    BOOL OverlappedResult(HANDLE, OVERLAPPED*, DWORD* pdw, BOOL bWait) override
    {
        vecResultWaits.push_back(bWait);
        *pdw = dwDone == ~0u ? dwLastLen : dwDone;
        return bResult;
    }
    BOOL CancelIo(HANDLE) override { return ++nCancels; }
};

// A button item covering usages min to max under one report ID.
HIDP_BUTTON_CAPS ButtonRange(USAGE page, UCHAR id, USAGE min, USAGE max)
{
    HIDP_BUTTON_CAPS c{};
    c.UsagePage = page;
    c.ReportID = id;
    c.IsRange = TRUE;
    c.Range.UsageMin = min;
    c.Range.UsageMax = max;
    return c;
}

HIDP_VALUE_CAPS Value(USAGE page, UCHAR id, USAGE usage, USHORT bits, USHORT count)
{
    HIDP_VALUE_CAPS c{};
    c.UsagePage = page;
    c.ReportID = id;
    c.NotRange.Usage = usage;
    c.BitSize = bits;
    c.ReportCount = count;
    return c;
}

}  // namespace

// The second path's detail call fails, so that interface is skipped and two paths remain in order;
// the list is destroyed once after a walk, and not at all when GetClassDevs fails.
TEST(HidClassBackend, InterfacesInTheOrderOfTheSystemsList)
{
    auto ops = std::make_shared<CFakeHidOps>();
    ops->vecPaths = {L"\\\\?\\hid#vid_1234&pid_5678&mi_00#7&1&0#{4d1e55b2-f16f-11cf-88cb-001111000030}", L"",
                     L"\\\\?\\HID#VID_1234&PID_5678&MI_01#7&2&0#{4d1e55b2-f16f-11cf-88cb-001111000030}"};
    HidClassBackend backend(ops);
    const auto paths = backend.EnumerateHidInterfaces();
    ASSERT_EQ(paths.size(), 2u);
    // The wide path comes back as a narrow string with the same characters.
    EXPECT_EQ(paths[0], "\\\\?\\hid#vid_1234&pid_5678&mi_00#7&1&0#{4d1e55b2-f16f-11cf-88cb-001111000030}");
    EXPECT_EQ(paths[1].substr(0, 16), "\\\\?\\HID#VID_1234");
    EXPECT_EQ(ops->nDestroyed, 1);

    ops->bListFails = true;
    EXPECT_TRUE(backend.EnumerateHidInterfaces().empty());
    EXPECT_EQ(ops->nDestroyed, 1);
}

// Only paths starting with the HID interface prefix, in either case and with something after it,
// reach the system's Open; refused ones yield nullptr without any call, and an opened device
// closes its handle exactly once when released.
TEST(HidClassBackend, OnlyHidInterfacePathsAreOpened)
{
    const struct {
        const char* pszPath;
        bool bOpened;
    } cases[] = {
        {"\\\\?\\hid#vid_1234&pid_5678#1", true},
        {"\\\\?\\HID#VID_1234&PID_5678#1", true},
        {"\\\\?\\hid#", false},
        {"\\\\.\\PhysicalDrive0", false},
        {"\\\\?\\usb#vid_1234&pid_5678#1", false},
        {"C:\\Windows\\win.ini", false},
        {"/dev/hidraw0", false},
        {"", false},
    };
    for (const auto& c : cases) {
        auto ops = std::make_shared<CFakeHidOps>();
        HidClassBackend backend(ops);
        auto pDevice = backend.Open(c.pszPath);
        EXPECT_EQ(pDevice != nullptr, c.bOpened) << c.pszPath;
        EXPECT_EQ(ops->vecOpened.size(), c.bOpened ? 1u : 0u) << c.pszPath;
        pDevice.reset();
        EXPECT_EQ(ops->vecClosed.size(), c.bOpened ? 1u : 0u) << c.pszPath;
    }
    auto ops = std::make_shared<CFakeHidOps>();
    ops->bOpenFails = true;
    HidClassBackend backend(ops);
    // When the open fails there is no device and no handle is closed.
    EXPECT_EQ(backend.Open("\\\\?\\hid#vid_1234&pid_5678#1"), nullptr);
    EXPECT_TRUE(ops->vecClosed.empty());
}

TEST(HidClassBackend, AttributesAndItemLists)
{
    auto ops = std::make_shared<CFakeHidOps>();
    ops->caps.UsagePage = 0xFF00;
    ops->caps.Usage = 1;
    ops->caps.InputReportByteLength = 65;
    ops->caps.OutputReportByteLength = 65;
    ops->caps.NumberInputButtonCaps = 1;
    ops->caps.NumberInputValueCaps = 1;
    ops->caps.NumberOutputValueCaps = 1;
    // One button range, usages 1 to 8, under report ID 2, and one value item each for input and
    // output; the caps counts above match these lists.
    ops->vecButtons[HidP_Input] = {ButtonRange(9, 2, 1, 8)};
    ops->vecValues[HidP_Input] = {Value(0xFF00, 2, 0x20, 8, 63)};
    ops->vecValues[HidP_Output] = {Value(0xFF00, 3, 0x21, 8, 64)};
    HidClassBackend backend(ops);
    auto pDevice = backend.Open("\\\\?\\hid#x");
    ASSERT_NE(pDevice, nullptr);

    Attributes a;
    ASSERT_TRUE(pDevice->GetAttributes(a));
    EXPECT_EQ(a.VendorID, 0x1234);
    EXPECT_EQ(a.ProductID, 0x5678);
    EXPECT_EQ(a.VersionNumber, 0x0102);

    PreparsedData pd;
    ASSERT_TRUE(pDevice->GetPreparsedData(pd));
    // The preparsed data is freed within the call, after the caps and item lists have been copied
    // out of it.
    EXPECT_EQ(ops->nFreed, 1);
    EXPECT_EQ(pd.caps.UsagePage, 0xFF00);
    EXPECT_EQ(pd.caps.InputReportByteLength, 65);
    EXPECT_EQ(pd.caps.NumberInputButtonCaps, 1);
    EXPECT_TRUE(pd.bNumberedReports);
    const auto& in = pd.items[static_cast<int>(ReportType::Input)];
    ASSERT_EQ(in.size(), 2u);
    // Buttons come before values; the range 1 to 8 becomes one item of 8 one-bit fields, 8 - 1 +
    // 1.
    EXPECT_TRUE(in[0].IsButton);
    EXPECT_TRUE(in[0].IsRange);
    EXPECT_EQ(in[0].Usage, 1);
    EXPECT_EQ(in[0].UsageMax, 8);
    EXPECT_EQ(in[0].ReportCount, 8);
    EXPECT_EQ(in[0].BitSize, 1);
    EXPECT_FALSE(in[1].IsButton);
    EXPECT_EQ(in[1].Usage, 0x20);
    EXPECT_EQ(in[1].BitSize, 8);
    EXPECT_EQ(in[1].ReportCount, 63);
    ASSERT_EQ(pd.items[static_cast<int>(ReportType::Output)].size(), 1u);
    EXPECT_EQ(pd.items[static_cast<int>(ReportType::Output)][0].ReportID, 3);
    EXPECT_TRUE(pd.items[static_cast<int>(ReportType::Feature)].empty());

    ops->bCapsFail = true;
    EXPECT_FALSE(pDevice->GetPreparsedData(pd));
    EXPECT_EQ(ops->nFreed, 2);  // freed on failure too
}

TEST(HidClassBackend, TransfersDoneAtOncePendingOrFailed)
{
    auto ops = std::make_shared<CFakeHidOps>();
    HidClassBackend backend(ops);
    auto pDevice = backend.Open("\\\\?\\hid#x");
    ASSERT_NE(pDevice, nullptr);
    platform::Event event(true, false);
    Overlapped ov{&event};
    std::vector<std::uint8_t> report = {0, 1, 2, 3};

    // Done at once: the caller's event is set.
    EXPECT_EQ(pDevice->WriteFile(report.data(), report.size(), ov), IoResult::Done);
    // A transfer done at once still sets the caller's event, so a caller waiting on it sees
    // completion either way.
    EXPECT_TRUE(event.IsSet());
    EXPECT_EQ(ops->vecWritten.back(), report);
    // A short write fails.
    event.Reset();
    ops->dwDone = 2;
    // The system reports 2 of 4 bytes done, so the write counts as failed and the event stays
    // clear.
    EXPECT_EQ(pDevice->WriteFile(report.data(), report.size(), ov), IoResult::Failed);
    EXPECT_FALSE(event.IsSet());
    ops->dwDone = ~0u;
    // Refused by the system.
    ops->start = CFakeHidOps::Start::Fail;
    // The read is refused with an error other than ERROR_IO_PENDING, so it fails outright.
    EXPECT_EQ(pDevice->ReadFile(report.data(), report.size(), ov), IoResult::Failed);

    // Pending: the wait times out, then sees it complete.
    ops->start = CFakeHidOps::Start::Pending;
    std::vector<std::uint8_t> in(5, 0);
    ASSERT_EQ(pDevice->ReadFile(in.data(), in.size(), ov), IoResult::Pending);
    ops->dwWait = WAIT_TIMEOUT;
    // A timed-out wait leaves the transfer pending and the event clear; once the wait sees the
    // handle signalled, the result is fetched without blocking and the event set.
    EXPECT_EQ(pDevice->WaitForTransfer(ov, 250), WaitResult::Timeout);
    EXPECT_EQ(ops->vecWaitMs.back(), 250u);
    EXPECT_FALSE(event.IsSet());
    ops->dwWait = WAIT_OBJECT_0;
    EXPECT_EQ(pDevice->WaitForTransfer(ov, 250), WaitResult::Signalled);
    EXPECT_TRUE(event.IsSet());
    // 0xAB is what the read filled, showing the caller's buffer received the data.
    EXPECT_EQ(in[4], 0xAB);
    EXPECT_EQ(ops->vecResultWaits.back(), FALSE);

    // A pending transfer cancelled: the system lets go of the buffer before CancelIo returns.
    event.Reset();
    ASSERT_EQ(pDevice->WriteFile(report.data(), report.size(), ov), IoResult::Pending);
    EXPECT_EQ(pDevice->WriteFile(report.data(), report.size(), ov), IoResult::Failed);  // one at a time
    // Cancelling calls CancelIo, then fetches the result with blocking so the buffer is released
    // before return; the transfer is then over, so a later wait fails and a second cancel makes no
    // call.
    pDevice->CancelIo();
    EXPECT_EQ(ops->nCancels, 1);
    EXPECT_EQ(ops->vecResultWaits.back(), TRUE);
    EXPECT_EQ(pDevice->WaitForTransfer(ov, 0), WaitResult::Failed);
    pDevice->CancelIo();
    EXPECT_EQ(ops->nCancels, 1);  // nothing left to cancel
    // Zero-length transfers are refused.
    EXPECT_EQ(pDevice->ReadFile(in.data(), 0, ov), IoResult::Failed);
}

// The blocking forms block in OverlappedResult when the transfer is pending, and fail when it
// reports failure or the length is zero.
TEST(HidClassBackend, BlockingTransfersWaitForTheSystem)
{
    auto ops = std::make_shared<CFakeHidOps>();
    HidClassBackend backend(ops);
    auto pDevice = backend.Open("\\\\?\\hid#x");
    ASSERT_NE(pDevice, nullptr);
    std::vector<std::uint8_t> report(65, 7);
    EXPECT_TRUE(pDevice->WriteBlocking(report.data(), report.size()));
    ops->start = CFakeHidOps::Start::Pending;
    EXPECT_TRUE(pDevice->ReadBlocking(report.data(), report.size()));
    EXPECT_EQ(ops->vecResultWaits.back(), TRUE);
    EXPECT_EQ(report[64], 0xAB);
    ops->bResult = FALSE;
    EXPECT_FALSE(pDevice->WriteBlocking(report.data(), report.size()));
    EXPECT_FALSE(pDevice->ReadBlocking(report.data(), 0));
}

// The system's own calls: whatever HID interfaces the machine has are listed by paths the backend
// accepts.
TEST(HidClassBackend, TheSystemsInterfacesAreHidPaths)
{
    // Built without arguments it uses the system's own calls; on a machine with no HID interface
    // the loop never runs. The prefix is lowercased because Open accepts it in either case.
    HidClassBackend backend;
    for (const std::string& path : backend.EnumerateHidInterfaces()) {
        ASSERT_GT(path.size(), 8u);
        std::string prefix = path.substr(0, 8);
        for (char& ch : prefix)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(prefix, "\\\\?\\hid#") << path;
    }
}
