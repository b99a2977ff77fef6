// The HID stand-in and the board's HID device: report descriptors, report framing, the order in
// which the interfaces are taken, time-outs, the hidraw backend, and a library load that opens nothing.
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <numeric>

#include "ice/FakeHid.h"
#include "ice/dormant/HidDevice.h"
#include "platform/Clock.h"
#include "platform/hid/HidrawBackend.h"

namespace {

using platform::hid::PreparsedData;

// Filled by CollectTrace, a plain function passed to SetHidTraceHook, and cleared by the test
// before use.
std::vector<std::string> g_vecTrace;
void CollectTrace(const char* psz) { g_vecTrace.emplace_back(psz); }

}  // namespace

TEST(HidReportDescriptor, GivesUsageLengthsAndItems)
{
    PreparsedData pd;
    const auto vendor = HidDescriptor(0xFFA0, 1, 64, 32);
    // ASSERT, so the field checks below never read a descriptor that failed to parse.
    ASSERT_TRUE(platform::hid::ParseReportDescriptor(vendor.data(), vendor.size(), pd));
    EXPECT_EQ(pd.caps.UsagePage, 0xFFA0);
    EXPECT_EQ(pd.caps.Usage, 1);
    // Unnumbered reports still count a leading ID byte: 64 payload bytes give 65, and 32 give 33.
    EXPECT_EQ(pd.caps.InputReportByteLength, 65);
    EXPECT_EQ(pd.caps.OutputReportByteLength, 33);
    EXPECT_EQ(pd.caps.FeatureReportByteLength, 0);
    EXPECT_EQ(pd.caps.NumberInputValueCaps, 1);
    EXPECT_FALSE(pd.bNumberedReports);

    // Numbered reports: the longest report gives the length; 8 buttons and a padding byte (constant).
    const std::vector<BYTE> keys = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01,              // desktop keyboard
                                    0x85, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7,  // id 1, modifiers
                                    0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02,
                                    0x75, 0x08, 0x95, 0x01, 0x81, 0x01,                          // padding
                                    0x85, 0x02, 0x75, 0x08, 0x95, 0x05, 0x09, 0x01, 0x91, 0x02,  // id 2 output
                                    0xC0};
    // The same pd is parsed into three times; the value-cap count of 0 here, after the vendor
    // descriptor's 1, shows that a parse replaces earlier contents instead of adding to them.
    ASSERT_TRUE(platform::hid::ParseReportDescriptor(keys.data(), keys.size(), pd));
    EXPECT_EQ(pd.caps.UsagePage, 1);
    EXPECT_EQ(pd.caps.Usage, 6);
    EXPECT_TRUE(pd.bNumberedReports);
    // Input length 3 is the ID byte, one byte of 8 one-bit buttons and the padding byte; output
    // length 6 is the ID byte plus 5 bytes.
    EXPECT_EQ(pd.caps.InputReportByteLength, 3);
    EXPECT_EQ(pd.caps.OutputReportByteLength, 6);
    EXPECT_EQ(pd.caps.NumberInputButtonCaps, 1);
    EXPECT_EQ(pd.caps.NumberInputValueCaps, 0);
    // items[0] holds input items and items[1] output items; the modifier usages form one ranged
    // item rather than eight.
    ASSERT_EQ(pd.items[0].size(), 1u);
    EXPECT_TRUE(pd.items[0][0].IsRange);
    EXPECT_EQ(pd.items[0][0].Usage, 0xE0);
    EXPECT_EQ(pd.items[0][0].UsageMax, 0xE7);
    EXPECT_EQ(pd.items[1][0].ReportID, 2);

    // The boot keyboard of the HID class definition (appendix E.6): 8-byte input and 1-byte output
    // reports, modifier bits and a key array as buttons, LED bits as buttons.
    const std::vector<BYTE> boot = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15,
                                    0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08,
                                    0x81, 0x01, 0x95, 0x05, 0x75, 0x01, 0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91,
                                    0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06, 0x75, 0x08, 0x15, 0x00,
                                    0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0};
    ASSERT_TRUE(platform::hid::ParseReportDescriptor(boot.data(), boot.size(), pd));
    // 9 and 2 are the 8-byte input and 1-byte output reports, each plus the ID byte.
    EXPECT_EQ(pd.caps.InputReportByteLength, 9);
    EXPECT_EQ(pd.caps.OutputReportByteLength, 2);
    EXPECT_EQ(pd.caps.NumberInputButtonCaps, 2);
    EXPECT_EQ(pd.caps.NumberInputValueCaps, 0);
    EXPECT_EQ(pd.caps.NumberOutputButtonCaps, 1);
    EXPECT_EQ(pd.items[1][0].UsagePage, 0x08);
    EXPECT_FALSE(pd.bNumberedReports);
}

TEST(HidReportDescriptor, RefusesMalformedDescriptors)
{
    const std::vector<std::vector<BYTE>> bad = {
        {0x06, 0xA0},                                // item cut short
        {0xA1, 0x01},                                // collection never ended
        {0xC0},                                      // end without a collection
        {0xB4},                                      // pop without a push
        {0x85, 0x00},                                // report ID 0
        {0x75, 0xFF, 0x96, 0xFF, 0xFF, 0x81, 0x02},  // a report far too long
        {0xFE, 0x10, 0x00},                          // long item past the end
    };
    for (const auto& d : bad) {
        PreparsedData pd;
        // A marker that must survive: a refused descriptor leaves the output untouched.
        pd.caps.Usage = 0x77;
        // The descriptor's first byte names the failing case in the message.
        EXPECT_FALSE(platform::hid::ParseReportDescriptor(d.data(), d.size(), pd)) << int(d[0]);
        EXPECT_EQ(pd.caps.Usage, 0x77);
    }
}

// Runs the HidBoardTest setup under its own suite name.
class HidDeviceTest : public HidBoardTest { };

// 100 bytes over 64-byte payloads take two 65-byte reports; nDone counts whole payloads, 2 × 64 =
// 128, not the 100 asked.
TEST_F(HidDeviceTest, WritesFrameReportsAndDoneCanPassTheLength)
{
    OpenBoard();
    std::vector<BYTE> data(100);
    std::iota(data.begin(), data.end(), 1);
    // Starts at -1 so an unset count cannot pass as a result.
    int nDone = -1;
    ASSERT_TRUE(g_HidDevice.WriteReports(HID_DATA_INTERFACE, data.data(), 100, nDone));
    EXPECT_EQ(nDone, 128);
    ASSERT_EQ(m_fake.reports[0].size(), 2u);
    for (const auto& r : m_fake.reports[0]) {
        ASSERT_EQ(r.size(), 65u);
        EXPECT_EQ(r[0], 0);
    }
    EXPECT_EQ(m_fake.reports[0][0][1], 1);
    // Payload byte 1 of the second report is data[64], which iota made 65.
    EXPECT_EQ(m_fake.reports[0][1][1], 65);
    // data[99] = 100 sits at payload index 35, which is report byte 36; bytes 37 to 64, 28 of
    // them, are zero padding.
    EXPECT_EQ(m_fake.reports[0][1][36], 100);
    EXPECT_EQ(std::count(m_fake.reports[0][1].begin() + 37, m_fake.reports[0][1].end(), 0), 28);

    // A header is one report of the command interface; nothing at all goes for 0 bytes.
    const BYTE header[8] = {'P', 'M', 1, 2, 3, 4, 5, 6};
    // An 8-byte header is padded to one 64-byte payload.
    ASSERT_TRUE(g_HidDevice.WriteReports(HID_COMMAND_INTERFACE, header, 8, nDone));
    EXPECT_EQ(nDone, 64);
    ASSERT_TRUE(g_HidDevice.WriteReports(HID_COMMAND_INTERFACE, header, 0, nDone));
    EXPECT_EQ(nDone, 0);
    // Only the header report reached the command interface; the zero-length call sent none.
    EXPECT_EQ(m_fake.reports[1].size(), 1u);
}

TEST_F(HidDeviceTest, ReadsKeepPayloadsAndNeverCopyPastTheLength)
{
    OpenBoard();
    // Queues 0 to 199; each report read takes up to 64 of them.
    for (int i = 0; i < 200; ++i)
        m_fake.dataIn.push_back(static_cast<BYTE>(i));
    // 101 bytes, with a 0xEE sentinel at index 100 to catch a copy past the 100 asked.
    std::vector<BYTE> buf(101, 0xEE);
    int nDone = 0;
    ASSERT_TRUE(g_HidDevice.ReadReports(HID_DATA_INTERFACE, buf.data(), 100, nDone));
    // Two reports were read, so 128 bytes left the queue even though only 100 were copied out.
    EXPECT_EQ(nDone, 128);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(buf[i], i);
    EXPECT_EQ(buf[100], 0xEE);
    // The second report's payload was taken whole from the board, the rest dropped.
    EXPECT_EQ(m_fake.dataIn.front(), 128);

    // One report for 10 bytes: it starts at the queue's next byte, 128, and reports a full payload
    // of 64.
    ASSERT_TRUE(g_HidDevice.ReadReportsBlocking(HID_DATA_INTERFACE, buf.data(), 10, nDone));
    EXPECT_EQ(buf[0], 128);
    EXPECT_EQ(nDone, 64);
}

TEST_F(HidDeviceTest, TransfersNeedAnOpenInterfaceWithReports)
{
    int nDone = 0;
    BYTE ab[8] = {};
    // Nothing is open yet, so both directions fail.
    EXPECT_FALSE(g_HidDevice.WriteReports(HID_DATA_INTERFACE, ab, 8, nDone));
    EXPECT_FALSE(g_HidDevice.ReadReports(HID_COMMAND_INTERFACE, ab, 8, nDone));
    // An interface whose output report has no payload byte cannot carry a transfer.
    m_fake.interfaces[1].descriptor = HidDescriptor(1, 3, 64, 0);
    OpenBoard();
    EXPECT_FALSE(g_HidDevice.WriteReports(HID_COMMAND_INTERFACE, ab, 8, nDone));
    // Even on the open data interface, a null buffer or a negative length is refused.
    EXPECT_FALSE(g_HidDevice.WriteReports(HID_DATA_INTERFACE, nullptr, 8, nDone));
    EXPECT_FALSE(g_HidDevice.WriteReports(HID_DATA_INTERFACE, ab, -1, nDone));
}

// Judged by the opened lists: each interface is first tried as data, and one refused as data is
// opened again and tried as command. Once data is taken, later interfaces are tried only as
// command. A failed data try after the command is taken ends the search, so an interface listed
// after it is never reached.
TEST_F(HidDeviceTest, OpenTakesDataFirstThenCommandFromOnlyTheBoard)
{
    using FI = CFakeHidBackend::FakeInterface;
    const FI keyboard{"/hid/kbd", 0x2F4A, 0x4710, HidDescriptor(1, 6, 8, 1), false};
    FI otherData = CFakeHidBackend::BoardData("/hid/other-data");
    otherData.wVendor = 0x1234;
    FI otherCmd = CFakeHidBackend::BoardCommand("/hid/other-cmd");
    otherCmd.wProduct = 0x0001;
    const FI data = CFakeHidBackend::BoardData("/hid/data");
    const FI data2 = CFakeHidBackend::BoardData("/hid/data2");
    const FI cmd = CFakeHidBackend::BoardCommand("/hid/cmd");

    struct Case {
        const char* pszName;
        std::vector<FI> list;
        bool bOpen;
        const char* pszData;
        const char* pszCmd;
        std::vector<std::string> opened;
    };
    const std::vector<Case> cases = {
        {"data then command",
         {keyboard, data, cmd},
         true,
         "/hid/data",
         "/hid/cmd",
         {"/hid/kbd", "/hid/kbd", "/hid/data", "/hid/cmd"}},
        {"command first", {cmd, data}, true, "/hid/data", "/hid/cmd", {"/hid/cmd", "/hid/cmd", "/hid/data"}},
        {"other vendors' interfaces skipped",
         {otherData, otherCmd, data, cmd},
         true,
         "/hid/data",
         "/hid/cmd",
         {"/hid/other-data", "/hid/other-data", "/hid/other-cmd", "/hid/other-cmd", "/hid/data", "/hid/cmd"}},
        {"a second data interface is only tried as command",
         {data, data2, cmd},
         true,
         "/hid/data",
         "/hid/cmd",
         {"/hid/data", "/hid/data2", "/hid/cmd"}},
        {"a failed data try ends once the command is open",
         {cmd, keyboard, data},
         false,
         "",
         "",
         {"/hid/cmd", "/hid/cmd", "/hid/kbd"}},
        {"no command interface", {data, keyboard}, false, "", "", {"/hid/data", "/hid/kbd"}},
        {"nothing present", {}, false, "", "", {}},
    };
    // Each case starts from its own interface list and an empty open log; Close at the end of the
    // loop resets the device for the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_fake.interfaces = c.list;
        m_fake.opened.clear();
        EXPECT_EQ(g_HidDevice.Open(0, HID_ICE_VENDOR_ID, HID_ICE_PRODUCT_ID, HID_ICE_VERSION), c.bOpen);
        EXPECT_EQ(g_HidDevice.Interface(HID_DATA_INTERFACE).strPath, c.pszData);
        EXPECT_EQ(g_HidDevice.Interface(HID_COMMAND_INTERFACE).strPath, c.pszCmd);
        EXPECT_EQ(m_fake.opened, c.opened);
        // A failed open leaves no interface open.
        EXPECT_EQ(m_fake.nLive, c.bOpen ? 2 : 0);
        g_HidDevice.Close();
        EXPECT_EQ(m_fake.nLive, 0);
    }
    // Afterwards, checks what a normal open stored about the data interface.
    m_fake.interfaces = {data, cmd};
    ASSERT_TRUE(g_HidDevice.Open(0, HID_ICE_VENDOR_ID, HID_ICE_PRODUCT_ID, HID_ICE_VERSION));
    const HidInterfaceRecord& rec = g_HidDevice.Interface(HID_DATA_INTERFACE);
    EXPECT_EQ(rec.attributes.VendorID, HID_ICE_VENDOR_ID);
    EXPECT_EQ(rec.caps.OutputReportByteLength, 65);
    // reportBuffer[1] is sized to the output report length, 65.
    EXPECT_EQ(rec.reportBuffer[1].size(), 65u);
    ASSERT_EQ(rec.items[0].size(), 1u);
    EXPECT_EQ(rec.items[0][0].dwStatus, platform::hid::kHidpStatusSuccess);
    // The default transfer timeout, which the next test sees reach WaitForTransfer.
    EXPECT_EQ(g_HidDevice.GetTimeout(), 1000u);
}

TEST_F(HidDeviceTest, TimeOutsCancelAndAWriteTimeOutAlsoClosesAfterItsPause)
{
    // The fake clock records pauses, so the 800 ms after a write timeout shows up in SleptMs.
    platform::FakeClock clock;
    platform::ScopedClock scopedClock(clock);
    SetHidTraceHook(CollectTrace);
    g_vecTrace.clear();
    BYTE ab[64] = {};
    int nDone = 0;

    OpenBoard();
    // Both transfers go pending and the wait signals, so both succeed; the wait receives the 1000
    // ms default.
    m_fake.writeMode = CFakeHidBackend::Mode::PendingOk;
    m_fake.readMode = CFakeHidBackend::Mode::PendingOk;
    EXPECT_TRUE(g_HidDevice.WriteReports(HID_DATA_INTERFACE, ab, 64, nDone));
    EXPECT_TRUE(g_HidDevice.ReadReports(HID_DATA_INTERFACE, ab, 64, nDone));
    EXPECT_EQ(m_fake.uLastWaitMs, 1000u);

    // A read timeout cancels the transfer once and leaves the device open, with no pause.
    m_fake.readMode = CFakeHidBackend::Mode::PendingTimeout;
    EXPECT_FALSE(g_HidDevice.ReadReports(HID_DATA_INTERFACE, ab, 64, nDone));
    EXPECT_EQ(m_fake.nCancels, 1);
    EXPECT_TRUE(g_HidDevice.IsOpen());
    EXPECT_EQ(clock.SleptMs(), 0u);

    // A write timeout also cancels, then pauses 800 ms and closes, releasing both interfaces.
    m_fake.writeMode = CFakeHidBackend::Mode::PendingTimeout;
    EXPECT_FALSE(g_HidDevice.WriteReports(HID_DATA_INTERFACE, ab, 64, nDone));
    EXPECT_EQ(m_fake.nCancels, 2);
    EXPECT_EQ(clock.SleptMs(), 800u);
    EXPECT_FALSE(g_HidDevice.IsOpen());
    EXPECT_EQ(m_fake.nLive, 0);

    // Other failures close the device at once.
    for (auto mode : {CFakeHidBackend::Mode::PendingError, CFakeHidBackend::Mode::Fail}) {
        // Write set to Done so that only the read can fail; OpenBoard reopens the device the
        // previous step closed.
        m_fake.writeMode = CFakeHidBackend::Mode::Done;
        m_fake.readMode = mode;
        OpenBoard();
        EXPECT_FALSE(g_HidDevice.ReadReports(HID_DATA_INTERFACE, ab, 64, nDone));
        EXPECT_FALSE(g_HidDevice.IsOpen());
    }
    // No further pause: only the write timeout sleeps.
    EXPECT_EQ(clock.SleptMs(), 800u);
    // The hook is cleared before comparing, so nothing after this test writes into g_vecTrace.
    SetHidTraceHook(nullptr);
    // Fail never reaches a wait, so it leaves no trace line; only PendingError gives the Unknown
    // Error line, and the order follows the transfers above.
    EXPECT_EQ(g_vecTrace,
              (std::vector<std::string>{"PENDING Wait OK - Write.\n", "PENDING Wait OK - Read.\n",
                                        "PENDING Wait time out - Read.\n", "PENDING Wait time out - Write.\n",
                                        "PENDING Wait Unknown Error - Read.\n"}));
}

TEST(HidDeviceLoad, ConstructionAndLibraryLoadOpenNoDevice)
{
    CFakeHidBackend fake;
    {
        // The device is built and destroyed inside this scope; neither step may enumerate or open.
        platform::hid::ScopedBackend scope(fake);
        CHidDevice dev;
        EXPECT_FALSE(dev.IsOpen());
    }
    EXPECT_EQ(fake.nEnumerations, 0);
    EXPECT_TRUE(fake.opened.empty());

    // The driver library in a child: after the load no hidraw node is open.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // _exit ends the child without running the test framework's exit handlers or flushing stdio
    // buffers copied from the parent.
    if (pid == 0) {
        void* h = ::dlopen(HX_DRIVER_DIR "/Halvorin.so", RTLD_NOW | RTLD_LOCAL);
        if (!h)
            ::_exit(2);
        // Resolves each entry of the child's descriptor table; an entry that cannot be read yields
        // an empty path through ec instead of throwing.
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            // rfind at position 0 is a prefix test.
            if (std::filesystem::read_symlink(e.path(), ec).string().rfind("/dev/hidraw", 0) == 0)
                ::_exit(3);
        }
        ::_exit(0);
    }
    int status = 0;
    // Waits for that child and requires a normal exit with status 0.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// --- hidraw backend ----------------------------------------------------------------------------------

namespace {

// Device nodes are socket pairs: the test holds the far end, as the device would.
class CFakeHidrawOps : public platform::hid::HidrawSysOps {
public:
    // Paths ListHidraw returns exactly as given, unsorted and unfiltered.
    std::vector<std::string> names;
    std::vector<BYTE> descriptor = HidDescriptor(0xFFA0, 1, 64, 64);
    // The far end of the last opened node: the test reads what the device wrote and writes reports
    // for it to read. The test sets it to -1 when it closes it itself, so the destructor does not
    // close it again.
    int fdPeer = -1;
    std::string strOpened;

    ~CFakeHidrawOps() override
    {
        if (fdPeer >= 0)
            ::close(fdPeer);
    }
    std::vector<std::string> ListHidraw() override { return names; }
    // The same version for any path; it becomes VersionNumber.
    std::uint16_t UsbVersion(const std::string&) override { return 0x0123; }
    // SOCK_SEQPACKET keeps message boundaries, so each write on either end arrives as one report,
    // as on a hidraw node. Only O_NONBLOCK is taken from flags.
    int Open(const char* path, int flags) override
    {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0)
            return -1;
        ::fcntl(fds[0], F_SETFL, flags & O_NONBLOCK);
        fdPeer = fds[1];
        strOpened = path;
        return fds[0];
    }
    int Ioctl(int, unsigned long request, void* arg) override
    {
        if (request == HIDIOCGRAWINFO) {
            auto* info = static_cast<hidraw_devinfo*>(arg);
            // Vendor and product are narrowed through __s16 to fit the hidraw_devinfo fields.
            info->vendor = static_cast<__s16>(0x2F4A);
            info->product = static_cast<__s16>(0x4710);
            return 0;
        }
        if (request == HIDIOCGRDESCSIZE) {
            *static_cast<int*>(arg) = static_cast<int>(descriptor.size());
            return 0;
        }
        if (request == HIDIOCGRDESC) {
            auto* d = static_cast<hidraw_report_descriptor*>(arg);
            // Copies no more than the caller's size field allows.
            std::memcpy(d->value, descriptor.data(), std::min<size_t>(d->size, descriptor.size()));
            return 0;
        }
        // Any other request fails.
        return -1;
    }
};

}  // namespace

TEST(HidrawBackend, EnumeratesInNumberOrderAndFramesReportsAsWindowsDoes)
{
    auto ops = std::make_shared<CFakeHidrawOps>();
    // Out of order, and with one name that does not end in a number.
    ops->names = {"hidraw10", "hidraw2", "hidrawx", "hidraw0"};
    platform::hid::HidrawBackend backend(ops);
    // hidrawx is dropped and the rest are sorted by number, so 10 comes after 2, each prefixed
    // with /dev/.
    EXPECT_EQ(backend.EnumerateHidInterfaces(),
              (std::vector<std::string>{"/dev/hidraw0", "/dev/hidraw2", "/dev/hidraw10"}));
    EXPECT_EQ(backend.Open("/tmp/elsewhere"), nullptr);

    auto dev = backend.Open("/dev/hidraw2");
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(ops->strOpened, "/dev/hidraw2");
    platform::hid::Attributes attr;
    ASSERT_TRUE(dev->GetAttributes(attr));
    EXPECT_EQ(attr.VendorID, 0x2F4A);
    EXPECT_EQ(attr.ProductID, 0x4710);
    // Comes from UsbVersion.
    EXPECT_EQ(attr.VersionNumber, 0x0123);
    PreparsedData pd;
    ASSERT_TRUE(dev->GetPreparsedData(pd));
    EXPECT_EQ(pd.caps.UsagePage, 0xFFA0);

    platform::Event event;
    platform::hid::Overlapped ov{&event};
    std::vector<BYTE> out(65, 0x11);
    out[0] = 0;
    // A 65-byte write with ID byte 0 first reaches the peer whole, ID byte included.
    EXPECT_EQ(dev->WriteFile(out.data(), out.size(), ov), platform::hid::IoResult::Done);
    BYTE peer[100];
    EXPECT_EQ(::read(ops->fdPeer, peer, sizeof peer), 65);
    EXPECT_EQ(peer[0], 0);

    // Unnumbered input reports come without their ID byte: the read puts the 0 in front.
    std::vector<BYTE> in(65, 0xEE);
    // Reset so that IsSet below shows this read signalled it.
    event.Reset();
    EXPECT_EQ(dev->ReadFile(in.data(), in.size(), ov), platform::hid::IoResult::Pending);
    // Nothing has been sent yet, so a 5 ms wait times out and the read stays pending.
    EXPECT_EQ(dev->WaitForTransfer(ov, 5), platform::hid::WaitResult::Timeout);
    std::vector<BYTE> report(64);
    std::iota(report.begin(), report.end(), 1);
    ASSERT_EQ(::write(ops->fdPeer, report.data(), report.size()), 64);
    // The 64-byte report lands from in[1] onward, after the inserted 0: in[1] is 1 and in[64] is
    // 64.
    EXPECT_EQ(dev->WaitForTransfer(ov, 1000), platform::hid::WaitResult::Signalled);
    EXPECT_TRUE(event.IsSet());
    EXPECT_EQ(in[0], 0);
    EXPECT_EQ(in[1], 1);
    EXPECT_EQ(in[64], 64);

    // A short report is zero-filled; a closed device fails the wait.
    ASSERT_EQ(::write(ops->fdPeer, report.data(), 3), 3);
    // Three bytes arrive: in[1] to in[3] take 1 to 3, and the rest are zero.
    EXPECT_TRUE(dev->ReadBlocking(in.data(), in.size()));
    EXPECT_EQ(in[3], 3);
    EXPECT_EQ(in[4], 0);
    EXPECT_EQ(dev->ReadFile(in.data(), in.size(), ov), platform::hid::IoResult::Pending);
    ::close(ops->fdPeer);
    ops->fdPeer = -1;
    // The peer was closed while a read was pending, so the wait fails.
    EXPECT_EQ(dev->WaitForTransfer(ov, 1000), platform::hid::WaitResult::Failed);
}
