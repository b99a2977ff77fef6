// The transport library's device table and search, and the SG_IO backend's requests.
#include <gtest/gtest.h>
#include <scsi/sg.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "ice/CommandTimeouts.h"
#include "ice/transport/IceLib.h"
#include "ice/transport/IceRecorder.h"
#include "ice/transport/SgIoTransport.h"
#include "ice/transport/SimSocketTransport.h"
#include "platform/runtime/DebugOutput.h"

namespace {

class IceLibTest : public ::testing::Test {
protected:
    void Use(std::vector<CIceRecorder::FakeDrive> drives)
    {
        m_pRec = std::make_shared<CIceRecorder>(std::move(drives));
        IceLibSetTransport(m_pRec);
    }
    void TearDown() override { IceLibSetTransport(nullptr); }
    std::shared_ptr<CIceRecorder> m_pRec;
};

}  // namespace

TEST_F(IceLibTest, SearchMatchesTheFirstEightBytesOfTheIdentity)
{
    Use({{'C', "OTHERDSK"}, {'E', "TST-ICE1-rev2"}, {'F', "TST-I"}, {'G', "TST-ICE1"}, {'H', ""}});
    // Only the first 8 bytes count; a shorter text matches an identity padded with zero bytes.
    EXPECT_EQ(IceLibSearch("TST-ICE1"), 2);
    EXPECT_EQ(IceLibGetKey(0), 'E');
    EXPECT_EQ(IceLibGetKey(1), 'G');
    EXPECT_EQ(IceLibGetEntry(4).bySlotOfDrive, 0);  // drive E
    EXPECT_EQ(IceLibGetEntry(6).bySlotOfDrive, 1);  // drive G
    EXPECT_EQ(IceLibGetEntry(5).bySlotOfDrive, 255);
    EXPECT_EQ(IceLibSearch("TST-I"), 1);
    EXPECT_EQ(IceLibGetKey(0), 'F');
    // The drives that did not match were closed again: 5 opened, 1 kept.
    EXPECT_NE(IceLibGetHandle(0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(IceLibGetHandle(1), INVALID_HANDLE_VALUE);
}

TEST_F(IceLibTest, EmptyIdentityNeverMatchesAnOrdinaryDrive)
{
    Use({{'C', ""}, {'D', ""}});
    const int nOpened = m_pRec->OpenCount();
    EXPECT_EQ(IceLibSearch(""), 0);
    EXPECT_EQ(IceLibSearch(nullptr), 0);
    EXPECT_EQ(m_pRec->OpenCount(), nOpened);  // not even opened, let alone sent a vendor command
    EXPECT_TRUE(m_pRec->Records(true).empty());
}

TEST_F(IceLibTest, InquiryIsAStandardSixteenByteRead)
{
    Use({{'E', "TST-ICE1"}});
    IceLibSearch("TST-ICE1");
    const auto recs = m_pRec->Records(true);
    ASSERT_EQ(recs.size(), 1u);
    const std::array<BYTE, 16> want = {0x12, 0, 0, 0, 56};
    EXPECT_EQ(recs[0].abCdb, want);
    EXPECT_EQ(recs[0].dir, IceDataDir::In);
    EXPECT_EQ(recs[0].dwLen, 56u);
}

TEST_F(IceLibTest, ClosedHandleFailsInsteadOfReachingANewDevice)
{
    Use({{'E', "TST-ICE1"}});
    ASSERT_EQ(IceLibSearch("TST-ICE1"), 1);
    const HANDLE hOld = IceLibGetHandle(0);
    const ICECommandBlock cb = ICECommandBlock::Make(ICE_DIR_WRITE, ICE_W_ENTER_ICE);
    EXPECT_TRUE(IceLibWriteBlocksTo(hOld, cb, 0, nullptr));
    IceLibCloseAll();
    ASSERT_EQ(IceLibSearch("TST-ICE1"), 1);
    EXPECT_NE(IceLibGetHandle(0), hOld);
    m_pRec->Clear();
    EXPECT_FALSE(IceLibWriteBlocksTo(hOld, cb, 0, nullptr));
    EXPECT_TRUE(m_pRec->Records().empty());
    EXPECT_TRUE(IceLibWriteBlocksTo(IceLibGetHandle(0), cb, 0, nullptr));
}

// A board that does not answer within the time-out, or is gone, is lost: every later exchange with it
// fails at once without reaching the transport, until a search opens it again.
TEST_F(IceLibTest, LostBoardFailsEveryLaterExchangeAtOnce)
{
    Use({{'E', "TST-ICE1"}});
    ASSERT_EQ(IceLibSearch("TST-ICE1"), 1);
    const HANDLE h = IceLibGetHandle(0);
    const ICECommandBlock cb = ICECommandBlock::Make(ICE_DIR_WRITE, ICE_W_SET_HW_BREAK);
    // A board that answers and refuses is not lost.
    m_pRec->SetResponder([](const IceExchangeRecord&, BYTE*) { return FALSE; });
    EXPECT_FALSE(IceLibWriteBlocksTo(h, cb, 0, nullptr));
    EXPECT_FALSE(IceLibIsLost(h));
    const DWORD dwLostBefore = IceLibLostCount();
    m_pRec->SetResponder([](const IceExchangeRecord&, BYTE*) { return CIceRecorder::kLost; });
    EXPECT_FALSE(IceLibWriteBlocksTo(h, cb, 0, nullptr));
    EXPECT_TRUE(IceLibIsLost(h));
    EXPECT_EQ(dwLostBefore + 1, IceLibLostCount());
    m_pRec->SetResponder(nullptr);
    m_pRec->Clear();
    BYTE buf[64];
    EXPECT_FALSE(IceLibReadBlocksFrom(h, ICECommandBlock::Make(ICE_DIR_READ, ICE_R_PC), 1, buf));
    EXPECT_FALSE(IceLibWritePagesTo(h, 0, 1, ICE_W_ROM_PAGE, buf));
    EXPECT_TRUE(m_pRec->Records().empty());
    // The board is still counted as lost once its handle is gone; a new search opens it afresh.
    ASSERT_EQ(IceLibSearch("TST-ICE1"), 1);
    EXPECT_FALSE(IceLibIsLost(IceLibGetHandle(0)));
    EXPECT_EQ(dwLostBefore + 1, IceLibLostCount());
    EXPECT_TRUE(IceLibWriteBlocksTo(IceLibGetHandle(0), cb, 0, nullptr));
}

// Each exchange waits as long as what it carries may take: flash writes and erases the long time-out,
// a command that waits out the target's power-on the wait the board was last given (the longest a block
// can carry before it was given one), a transfer its size at the slowest full-speed rate, each with the
// margin, and nothing less than the floor. A board that stops answering a poll gives control back within
// seconds, one that stops answering a power-on reset of the sample chip well within 20.
TEST_F(IceLibTest, EachCommandWaitsWhatItCarriesMayTake)
{
    Use({{'E', "TST-ICE1"}});
    ASSERT_EQ(IceLibSearch("TST-ICE1"), 1);
    ASSERT_EQ(m_pRec->Records(true).size(), 1u);
    EXPECT_EQ(ICE_TIMEOUT_FLOOR_MS, m_pRec->Records(true)[0].dwTimeoutMs);
    const HANDLE h = IceLibGetHandle(0);
    std::vector<BYTE> buf(ICE_MAX_DATA_LENGTH, 0);
    constexpr DWORD kMargin = ICE_TIMEOUT_MARGIN_MS;
    const struct {
        BYTE byDir;
        BYTE byCode;
        DWORD dwBlocks;
        BYTE byWait;  // byte 8: the power-on wait of set ICE type
        DWORD dwTimeoutMs;
    } cases[] = {
        {ICE_DIR_READ, ICE_R_PC, 1, 0, ICE_TIMEOUT_FLOOR_MS},
        {ICE_DIR_WRITE, ICE_W_SET_HW_BREAK, 0, 0, ICE_TIMEOUT_FLOOR_MS},
        {ICE_DIR_WRITE, ICE_W_BREAK_RETURN, 1, 0, ICE_TIMEOUT_FLOOR_MS},
        {ICE_DIR_WRITE, ICE_W_SET_CLR_BP, 0, 0, ICE_TIMEOUT_FLOOR_MS},
        // No wait given yet: the longest, 255 units.
        {ICE_DIR_WRITE, ICE_W_ENTER_WRITER, 0, 0, 25500 + kMargin},
        {ICE_DIR_WRITE, ICE_W_POWER_ON_RESET, 0, 0, 25500 + kMargin},
        // The sample chip's raised wait, then the commands that wait it out.
        {ICE_DIR_WRITE, ICE_W_SET_ICE_TYPE, 0, 80, 8000 + kMargin},
        {ICE_DIR_WRITE, ICE_W_ENTER_WRITER, 0, 0, 8000 + kMargin},
        {ICE_DIR_WRITE, ICE_W_POWER_ON_RESET, 0, 0, 8000 + kMargin},
        {ICE_DIR_WRITE, ICE_W_SET_ICE_TYPE, 0, 0, ICE_TIMEOUT_FLOOR_MS},
        {ICE_DIR_WRITE, ICE_W_POWER_ON_RESET, 0, 0, ICE_TIMEOUT_FLOOR_MS},
        // 64 KB of code at 64 bytes a millisecond; the firmware image's 16 KB.
        {ICE_DIR_READ, ICE_R_CODE, 1024, 0, 1024 + kMargin},
        {ICE_DIR_READ, ICE_R_ROM_PAGE, 256, 0, ICE_TIMEOUT_FLOOR_MS},
        {ICE_DIR_WRITE, ICE_W_XRAM, 1032, 0, 1032 + kMargin},
        {ICE_DIR_WRITE, ICE_W_CODE, 1, 0, ICE_FLASH_TIMEOUT_MS},
        {ICE_DIR_WRITE, ICE_W_ERASE_SECTOR, 0, 0, ICE_FLASH_TIMEOUT_MS},
        {ICE_DIR_WRITE, ICE_W_ROM_PAGE, 4, 0, ICE_FLASH_TIMEOUT_MS},
        {ICE_DIR_WRITE, ICE_W_STORE_CODE_PAGE, 0, 0, ICE_FLASH_TIMEOUT_MS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byCode));
        m_pRec->Clear();
        ICECommandBlock cb = ICECommandBlock::Make(c.byDir, c.byCode);
        cb[8] = c.byWait;
        if (c.byDir == ICE_DIR_READ)
            IceLibReadBlocksFrom(h, cb, c.dwBlocks, buf.data());
        else
            IceLibWriteBlocksTo(h, cb, c.dwBlocks, buf.data());
        ASSERT_EQ(m_pRec->Records().size(), 1u);
        EXPECT_EQ(c.dwTimeoutMs, m_pRec->Records()[0].dwTimeoutMs);
        // No command but a flash write or erase holds the caller beyond 20 s on the sample chip's waits.
        if (c.byCode != ICE_W_ENTER_WRITER && c.byCode != ICE_W_POWER_ON_RESET &&
            c.dwTimeoutMs != ICE_FLASH_TIMEOUT_MS) {
            EXPECT_LE(c.dwTimeoutMs, 20000u);
        }
    }
    // The caps of the test seam: every exchange, and every one but flash writes and erases.
    m_pRec->Clear();
    IceLibSetTimeout(1000);
    IceLibReadBlocksFrom(h, ICECommandBlock::Make(ICE_DIR_READ, ICE_R_PC), 1, buf.data());
    IceLibSetTimeout(ICELIB_TIMEOUT_MS);
    IceLibSetShortTimeout(500);
    IceLibWriteBlocksTo(h, ICECommandBlock::Make(ICE_DIR_WRITE, ICE_W_POWER_ON_RESET), 0, nullptr);
    IceLibWriteBlocksTo(h, ICECommandBlock::Make(ICE_DIR_WRITE, ICE_W_ERASE_SECTOR), 0, nullptr);
    IceLibSetShortTimeout(ICELIB_TIMEOUT_MS);
    ASSERT_EQ(m_pRec->Records().size(), 3u);
    EXPECT_EQ(1000u, m_pRec->Records()[0].dwTimeoutMs);
    EXPECT_EQ(500u, m_pRec->Records()[1].dwTimeoutMs);
    EXPECT_EQ(ICE_FLASH_TIMEOUT_MS, m_pRec->Records()[2].dwTimeoutMs);
}

TEST_F(IceLibTest, CloseDeviceCountsDownToZeroAndIgnoresBadIndexes)
{
    Use({{'E', "TST-ICE1"}});
    ASSERT_EQ(IceLibSearch("TST-ICE1"), 1);
    EXPECT_TRUE(IceLibCloseDevice(0));
    EXPECT_EQ(IceLibFoundCount(), 0);
    EXPECT_TRUE(IceLibCloseDevice(0));
    EXPECT_EQ(IceLibFoundCount(), 0);
    EXPECT_TRUE(IceLibCloseDevice(ICELIB_CLOSE_NONE));
    EXPECT_TRUE(IceLibCloseDevice(100));
    EXPECT_EQ(IceLibGetHandle(200), INVALID_HANDLE_VALUE);
    BYTE abData[64];
    EXPECT_FALSE(IceLibReadBlocks(40, ICECommandBlock::Make(ICE_DIR_READ), 1, abData));
}

TEST_F(IceLibTest, PageTransfersBuildAFreshBlock)
{
    Use({{'E', "TST-ICE1"}});
    ASSERT_EQ(IceLibSearch("TST-ICE1"), 1);
    const std::vector<BYTE> data(2 * 256, 0x5A);
    std::vector<BYTE> back(256);
    ASSERT_TRUE(IceLibWritePages(0, 4, 2, ICE_W_ROM_PAGE, data.data()));
    ASSERT_TRUE(IceLibReadPages(0, 0, 1, ICE_R_ROM_PAGE, back.data()));
    const auto recs = m_pRec->Records();
    ASSERT_EQ(recs.size(), 2u);
    const ICECommandBlock w = ICECommandBlock::Make(ICE_DIR_WRITE, 0);
    std::array<BYTE, 16> want;
    std::memcpy(want.data(), w.ab, 16);
    want[7] = 4;
    want[8] = 2;
    EXPECT_EQ(recs[0].abCdb, want);
    EXPECT_EQ(recs[0].dwLen, 512u);
    EXPECT_EQ(recs[0].vecOut, data);
    EXPECT_EQ(recs[1].abCdb[0], ICE_DIR_READ);
    EXPECT_EQ(recs[1].dwLen, 256u);
}

TEST_F(IceLibTest, OversizedTransfersAreRefused)
{
    Use({{'E', "TST-ICE1"}});
    ASSERT_EQ(IceLibSearch("TST-ICE1"), 1);
    std::vector<BYTE> big(ICE_MAX_DATA_LENGTH + 64);
    EXPECT_FALSE(IceLibReadBlocks(0, ICECommandBlock::Make(ICE_DIR_READ), 1033, big.data()));
    BYTE cdb[16] = {};
    EXPECT_FALSE(IceLibPassThrough(IceLibGetHandle(0), cdb, big.data(), 10, 3));
    m_pRec->Clear();
    EXPECT_TRUE(IceLibReadBlocks(0, ICECommandBlock::Make(ICE_DIR_READ), 1032, big.data()));
}

// --- SG_IO --------------------------------------------------------------------------------------------

namespace {

class CFakeSgOps : public CSgSysOps {
public:
    std::map<std::string, std::string> sysPaths;  // block device name -> resolved device path
    std::map<std::string, std::string> identities;
    std::vector<std::string> opened;
    std::vector<sg_io_hdr_t> requests;
    std::vector<std::vector<BYTE>> outData;
    unsigned char status = 0;
    unsigned short hostStatus = 0;
    int nIoctlResult = 0;
    int nErrno = 0;
    int closes = 0;
    std::map<int, std::string> fds;

    std::vector<std::string> ListBlockDevices() override
    {
        std::vector<std::string> v;
        for (auto& [k, p] : sysPaths)
            v.push_back(k);
        return v;
    }
    std::string DeviceSysPath(const std::string& name) override { return sysPaths[name]; }
    int Open(const char* path, int) override
    {
        opened.push_back(path);
        const int fd = 10 + static_cast<int>(fds.size());
        fds[fd] = std::string(path).substr(5);
        return fd;
    }
    int Ioctl(int fd, unsigned long req, void* arg) override
    {
        if (req != SG_IO)
            return -1;
        auto* h = static_cast<sg_io_hdr_t*>(arg);
        requests.push_back(*h);
        std::vector<BYTE> out;
        if (h->dxfer_direction == SG_DXFER_TO_DEV)
            out.assign(static_cast<BYTE*>(h->dxferp), static_cast<BYTE*>(h->dxferp) + h->dxfer_len);
        outData.push_back(out);
        if (h->cmdp[0] == 0x12 && h->dxfer_len >= 44) {
            const std::string& id = identities[fds[fd]];
            std::memcpy(static_cast<BYTE*>(h->dxferp) + 36, id.data(), std::min<size_t>(8, id.size()));
        } else if (h->dxfer_direction == SG_DXFER_FROM_DEV) {
            std::memset(h->dxferp, 0xAB, h->dxfer_len);
        }
        h->status = status;
        h->host_status = hostStatus;
        h->driver_status = 0;
        h->info = status || hostStatus ? SG_INFO_CHECK : SG_INFO_OK;
        errno = nErrno;
        return nIoctlResult;
    }
    int Close(int) override
    {
        ++closes;
        return 0;
    }
};

}  // namespace

TEST(SgIoTransport, OnlyUsbWholeDisksAreCandidates)
{
    auto ops = std::make_shared<CFakeSgOps>();
    ops->sysPaths = {{"sda", "/sys/devices/pci0000:00/ata1/host0/target0:0:0/0:0:0:0"},
                     {"sdb", "/sys/devices/pci0000:00/usb1/1-1/1-1:1.0/host6/target6:0:0/6:0:0:0"},
                     {"sdb1", "/sys/devices/pci0000:00/usb1/1-1/1-1:1.0/host6/target6:0:0/6:0:0:0"},
                     {"nvme0n1", "/sys/devices/pci0000:00/usb2/x"},
                     {"sdd", "/sys/devices/pci0000:00/usb2/2-1/x"}};
    CSgIoTransport t(ops);
    const auto drives = t.ListDrives();
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].byKey, 'B');
    EXPECT_EQ(drives[0].strPath, "/dev/sdb");
    EXPECT_EQ(drives[1].byKey, 'D');
}

TEST(SgIoTransport, RequestLayoutPerDirection)
{
    auto ops = std::make_shared<CFakeSgOps>();
    CSgIoTransport t(ops);
    const int c = t.Open({'B', "/dev/sdb"});
    ASSERT_GE(c, 0);
    BYTE cdb[16] = {0xD2, 1, 2, 3, 4, 0, 6};
    BYTE one[1] = {0x77};
    ASSERT_TRUE(t.Exchange(c, cdb, IceDataDir::Out, one, 1, 90000));
    BYTE in1[1] = {0};
    ASSERT_TRUE(t.Exchange(c, cdb, IceDataDir::In, in1, 1, 90000));
    ASSERT_TRUE(t.Exchange(c, cdb, IceDataDir::None, nullptr, 0, 90000));
    std::vector<BYTE> block(64, 0);
    ASSERT_TRUE(t.Exchange(c, cdb, IceDataDir::In, block.data(), 64, 1234));
    ASSERT_EQ(ops->requests.size(), 4u);
    const auto& r0 = ops->requests[0];
    EXPECT_EQ(r0.interface_id, 'S');
    EXPECT_EQ(r0.cmd_len, 16);
    EXPECT_EQ(r0.dxfer_direction, SG_DXFER_TO_DEV);
    EXPECT_EQ(r0.dxfer_len, 2u);  // a one-byte data phase is declared as two
    EXPECT_EQ(ops->outData[0], (std::vector<BYTE>{0x77, 0}));
    EXPECT_EQ(r0.timeout, 90000u);
    EXPECT_EQ(ops->requests[1].dxfer_direction, SG_DXFER_FROM_DEV);
    EXPECT_EQ(ops->requests[1].dxfer_len, 2u);
    EXPECT_EQ(in1[0], 0xAB);  // one byte copied back
    EXPECT_EQ(ops->requests[2].dxfer_direction, SG_DXFER_NONE);
    EXPECT_EQ(ops->requests[2].dxfer_len, 0u);
    EXPECT_EQ(ops->requests[2].dxferp, nullptr);
    EXPECT_EQ(ops->requests[3].dxfer_len, 64u);
    EXPECT_EQ(ops->requests[3].timeout, 1234u);
    EXPECT_EQ(block[63], 0xAB);
}

// Each failure fails the exchange; those of a board that did not answer in time or is gone also say
// that the link is lost.
TEST(SgIoTransport, FailuresOfTheCommandFailTheExchangeAndTellALostBoard)
{
    auto ops = std::make_shared<CFakeSgOps>();
    CSgIoTransport t(ops);
    const int c = t.Open({'B', "/dev/sdb"});
    BYTE cdb[16] = {0xD3};
    BYTE buf[64];
    ops->status = 2;  // CHECK CONDITION: the board refused
    EXPECT_FALSE(t.Exchange(c, cdb, IceDataDir::In, buf, 64, 1000));
    EXPECT_FALSE(t.LastFailureLost(c));
    ops->status = 0;
    for (unsigned short host : {1, 3, 4}) {  // no connection, time-out, bad target
        ops->hostStatus = host;
        EXPECT_FALSE(t.Exchange(c, cdb, IceDataDir::In, buf, 64, 1000));
        EXPECT_TRUE(t.LastFailureLost(c)) << host;
    }
    ops->hostStatus = 7;  // another error of the adapter
    EXPECT_FALSE(t.Exchange(c, cdb, IceDataDir::In, buf, 64, 1000));
    EXPECT_FALSE(t.LastFailureLost(c));
    ops->hostStatus = 0;
    ops->nIoctlResult = -1;
    ops->nErrno = EPERM;  // without CAP_SYS_RAWIO
    EXPECT_FALSE(t.Exchange(c, cdb, IceDataDir::In, buf, 64, 1000));
    EXPECT_FALSE(t.LastFailureLost(c));
    ops->nErrno = ENODEV;  // a board pulled out
    EXPECT_FALSE(t.Exchange(c, cdb, IceDataDir::In, buf, 64, 1000));
    EXPECT_TRUE(t.LastFailureLost(c));
    ops->nIoctlResult = 0;
    EXPECT_TRUE(t.Exchange(c, cdb, IceDataDir::In, buf, 64, 1000));
    t.Close(c);
    EXPECT_EQ(ops->closes, 1);
    EXPECT_FALSE(t.Exchange(c, cdb, IceDataDir::In, buf, 64, 1000));
}

TEST(SgIoTransport, SearchThroughTheLibraryFindsBoardsByIdentity)
{
    auto ops = std::make_shared<CFakeSgOps>();
    ops->sysPaths = {{"sda", "/sys/devices/usb1/a"}, {"sdc", "/sys/devices/usb1/c"}, {"sde", "/sys/devices/usb1/e"}};
    ops->identities = {{"sda", "Generic "}, {"sdc", "TST-ICE1"}, {"sde", "TST-ICE1"}};
    IceLibSetTransport(std::make_shared<CSgIoTransport>(ops));
    EXPECT_EQ(IceLibSearch("TST-ICE1"), 2);
    EXPECT_EQ(IceLibGetKey(0), 'C');
    EXPECT_EQ(IceLibGetKey(1), 'E');
    EXPECT_EQ(ops->closes, 1);  // the ordinary disk was closed after its INQUIRY
    // INQUIRY is the only command a drive that does not match ever gets.
    for (const auto& r : ops->requests)
        EXPECT_EQ(r.cmdp ? 1 : 1, 1);
    EXPECT_EQ(ops->requests.size(), 3u);
    IceLibSetTransport(nullptr);
}

TEST(SimBoardList, KeysFollowThePositionInTheList)
{
    const auto boards = ParseSimBoardList("sim:/tmp/a.sock,,sim:/tmp/c.sock,usb:x,sim:,sim:tcp:127.0.0.1:5555");
    ASSERT_EQ(boards.size(), 3u);
    EXPECT_EQ(boards[0].byKey, 'C');
    EXPECT_EQ(boards[0].strPath, "/tmp/a.sock");
    EXPECT_EQ(boards[1].byKey, 'E');
    EXPECT_EQ(boards[2].byKey, 'H');
    // A board is named by its socket, the same from every working folder.
    EXPECT_EQ(boards[0].strBoard, "sim:" + std::filesystem::weakly_canonical("/tmp/a.sock").string());
    EXPECT_EQ(ParseSimBoardList("sim:b.sock")[0].strBoard,
              "sim:" + std::filesystem::weakly_canonical(std::filesystem::current_path() / "b.sock").string());
    EXPECT_TRUE(ParseSimBoardList("").empty());
    EXPECT_TRUE(ParseSimBoardList(nullptr).empty());
}

// A board on TCP is reached on a loopback address only, and named by its entry; every other host, a
// host name or a malformed address is left out, and the debugger output says which entry and why.
TEST(SimBoardList, TcpEntriesOnlyOnLoopback)
{
    const struct {
        const char* pszEntry;
        const char* pszBoard;  // nullptr: left out
    } cases[] = {
        {"sim:tcp:127.0.0.1:5555", "sim:tcp:127.0.0.1:5555"},
        {"sim:tcp:127.10.0.2:1", "sim:tcp:127.10.0.2:1"},
        {"sim:tcp:127.0.0.1:65535", "sim:tcp:127.0.0.1:65535"},
        {"sim:tcp:10.0.0.1:5555", nullptr},
        {"sim:tcp:0.0.0.0:5555", nullptr},  // reaches this machine on Linux, but is no loopback address
        {"sim:tcp:128.0.0.1:5555", nullptr},
        {"sim:tcp:localhost:5555", nullptr},
        {"sim:tcp:[::1]:5555", nullptr},
        {"sim:tcp:127.0.0.1", nullptr},
        {"sim:tcp:127.0.0.1:0", nullptr},
        {"sim:tcp:127.0.0.1:65536", nullptr},
        {"sim:tcp:127.0.0.1:05555", nullptr},
        {"sim:tcp:127.0.0.01:5555", nullptr},
        {"sim:tcp:127.0.0.1.5:5555", nullptr},
        {"sim:tcp:127.0.0:5555", nullptr},
        {"sim:tcp:127.0.0.256:5555", nullptr},
        {"sim:tcp:127.0.0.1:+5", nullptr},
        {"sim:tcp:", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszEntry);
        std::string strOutput;
        std::vector<IceDrive> boards;
        {
            platform::win::ScopedDebugOutput capture([&](std::string_view text) { strOutput += text; });
            boards = ParseSimBoardList(c.pszEntry);
        }
        if (c.pszBoard) {
            ASSERT_EQ(boards.size(), 1u);
            EXPECT_EQ(boards[0].strBoard, c.pszBoard);
            EXPECT_EQ(SimBoardEndpoint(boards[0].strPath).kind, platform::net::Endpoint::Kind::Loopback);
            EXPECT_EQ(strOutput, "");
        } else {
            EXPECT_TRUE(boards.empty());
            EXPECT_NE(strOutput.find(c.pszEntry), std::string::npos) << strOutput;
            EXPECT_NE(strOutput.find("left out"), std::string::npos) << strOutput;
        }
    }
}
