// The Windows storage pass-through: which drives are candidates, the volume each key opens and the
// request each exchange hands DeviceIoControl.
#include "WinTransportFakes.h"

#include <gtest/gtest.h>

#include "ice/IceProtocol.h"
#include "platform/runtime/DebugOutput.h"

using wintest::Bit;
using wintest::CFakeSptOps;

// Of the drives in the mask, D (remote) and F (unknown) drop out and A is skipped, while E
// (removable), G (CD-ROM) and the unmapped C and Z remain, listed in letter order with the volume
// path "\\.\X:" of their key.
TEST(ScsiPassThroughTransport, NetworkAndUnknownDrivesAreNoCandidates)
{
    auto pOps = std::make_shared<CFakeSptOps>();
    pOps->dwMask = Bit('A') | Bit('C') | Bit('D') | Bit('E') | Bit('F') | Bit('G') | Bit('Z');
    pOps->mapTypes = {{L'D', DRIVE_REMOTE}, {L'E', DRIVE_REMOVABLE}, {L'F', DRIVE_UNKNOWN}, {L'G', DRIVE_CDROM}};
    CScsiPassThroughTransport t(pOps);
    const auto drives = t.ListDrives();
    const struct {
        BYTE byKey;
        const char* pszPath;
    } want[] = {{'C', "\\\\.\\C:"}, {'E', "\\\\.\\E:"}, {'G', "\\\\.\\G:"}, {'Z', "\\\\.\\Z:"}};
    ASSERT_EQ(drives.size(), std::size(want));
    for (size_t i = 0; i < drives.size(); ++i) {
        EXPECT_EQ(drives[i].byKey, want[i].byKey);
        EXPECT_EQ(drives[i].strPath, want[i].pszPath);
    }
    // Drive A is never looked at; the type is asked of the root folder.
    ASSERT_FALSE(pOps->vecTypeAsked.empty());
    EXPECT_EQ(pOps->vecTypeAsked.front(), L"C:\\");
    // Listing only asks drive types and never opens a volume.
    EXPECT_TRUE(pOps->vecOpened.empty());
}

TEST(ScsiPassThroughTransport, OpenTakesTheVolumeOfTheKeyOnly)
{
    const struct {
        BYTE byKey;
        const char* pszPath;  // what the caller claims; never used
        const wchar_t* pszOpened;
    } cases[] = {
        {'E', "\\\\.\\E:", L"\\\\.\\E:"}, {'Z', "C:\\Windows\\system32\\config\\SAM", L"\\\\.\\Z:"},
        {'A', "\\\\.\\A:", nullptr},      {'e', "\\\\.\\e:", nullptr},
        {'[', "\\\\.\\[:", nullptr},      {0, "", nullptr},
    };
    // Each case gets a fresh fake, so vecOpened holds only what this one Open did.
    for (const auto& c : cases) {
        auto pOps = std::make_shared<CFakeSptOps>();
        CScsiPassThroughTransport t(pOps);
        const int nConn = t.Open({c.byKey, c.pszPath});
        // The keys 'A', lowercase 'e', '[' (just past 'Z') and 0 are refused with -1 before
        // anything is opened; the accepted keys open "\\.\X:" of the key whatever path the caller
        // passed, as the 'Z' case with a file path shows.
        if (!c.pszOpened) {
            EXPECT_EQ(nConn, -1) << c.byKey;
            EXPECT_TRUE(pOps->vecOpened.empty()) << c.byKey;
            continue;
        }
        EXPECT_GE(nConn, 0);
        ASSERT_EQ(pOps->vecOpened.size(), 1u);
        const auto& o = pOps->vecOpened[0];
        EXPECT_EQ(o.strPath, c.pszOpened);
        // The volume is opened for reading and writing, shared for both, only if it exists, and
        // with no flags.
        EXPECT_EQ(o.dwAccess, DWORD(GENERIC_READ | GENERIC_WRITE));
        EXPECT_EQ(o.dwShare, DWORD(FILE_SHARE_READ | FILE_SHARE_WRITE));
        EXPECT_EQ(o.dwDisposition, DWORD(OPEN_EXISTING));
        EXPECT_EQ(o.dwFlags, 0u);
    }
    // When the open fails, Open returns -1, and vecClosed stays empty since no handle came back to
    // close.
    auto pOps = std::make_shared<CFakeSptOps>();
    pOps->bOpenFails = true;
    CScsiPassThroughTransport t(pOps);
    EXPECT_EQ(t.Open({'E', ""}), -1);
    EXPECT_TRUE(pOps->vecClosed.empty());
}

TEST(ScsiPassThroughTransport, RequestPerDirection)
{
    auto pOps = std::make_shared<CFakeSptOps>();
    CScsiPassThroughTransport t(pOps);
    const int c = t.Open({'E', ""});
    ASSERT_GE(c, 0);
    const BYTE abCdb[16] = {0xD2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    BYTE abOne[1] = {0x77};
    BYTE abIn1[1] = {0};
    std::vector<BYTE> vecBlock(64, 0);
    std::vector<BYTE> vecBig(ICE_MAX_DATA_LENGTH, 0x5A);
    const struct {
        IceDataDir dir;
        BYTE* pData;
        DWORD dwLen;
        DWORD dwTimeoutMs;
        UCHAR byDataIn;
        ULONG ulDeclared;
        ULONG ulSeconds;
    } cases[] = {
        {IceDataDir::Out, abOne, 1, 90000, SCSI_IOCTL_DATA_OUT, 2, 90},  // one byte declared as two
        {IceDataDir::In, abIn1, 1, 90000, SCSI_IOCTL_DATA_IN, 2, 90},
        {IceDataDir::None, nullptr, 0, 90000, SCSI_IOCTL_DATA_OUT, 0, 90},
        {IceDataDir::In, nullptr, 0, 90000, SCSI_IOCTL_DATA_OUT, 0, 90},  // no data, no direction
        {IceDataDir::In, vecBlock.data(), 64, 1234, SCSI_IOCTL_DATA_IN, 64, 2},
        {IceDataDir::Out, vecBig.data(), ICE_MAX_DATA_LENGTH, 1, SCSI_IOCTL_DATA_OUT, ICE_MAX_DATA_LENGTH, 1},
    };
    // All cases run on one connection and requests pile up in the fake, so request i belongs to
    // case i.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& k = cases[i];
        ASSERT_TRUE(t.Exchange(c, abCdb, k.dir, k.pData, k.dwLen, k.dwTimeoutMs)) << i;
        ASSERT_EQ(pOps->vecRequests.size(), i + 1);
        const auto& r = pOps->vecRequests[i];
        EXPECT_EQ(r.dwCode, DWORD(IOCTL_SCSI_PASS_THROUGH_DIRECT));
        // One buffer serves as ioctl input and output, with equal lengths; it holds the
        // SCSI_PASS_THROUGH_DIRECT and, past it, a sense area of at least 18 bytes that fits
        // inside that length.
        EXPECT_TRUE(r.bSameBuffer);
        EXPECT_EQ(r.dwInLen, r.dwOutLen);
        EXPECT_GE(r.dwInLen, r.sptd.SenseInfoOffset + r.sptd.SenseInfoLength);
        EXPECT_GE(r.sptd.SenseInfoOffset, sizeof(SCSI_PASS_THROUGH_DIRECT));
        EXPECT_GE(r.sptd.SenseInfoLength, 18u);
        EXPECT_EQ(r.sptd.Length, sizeof(SCSI_PASS_THROUGH_DIRECT));
        EXPECT_EQ(r.sptd.PathId | r.sptd.TargetId | r.sptd.Lun, 0);
        EXPECT_EQ(r.sptd.CdbLength, 16);
        EXPECT_EQ(std::memcmp(r.sptd.Cdb, abCdb, 16), 0);
        EXPECT_EQ(r.sptd.DataIn, k.byDataIn) << i;
        EXPECT_EQ(r.sptd.DataTransferLength, k.ulDeclared) << i;
        EXPECT_EQ(r.sptd.TimeOutValue, k.ulSeconds) << i;
        // DataBuffer is null exactly when nothing is declared: an In request with no data is sent
        // as DATA_OUT with length 0.
        EXPECT_EQ(r.sptd.DataBuffer == nullptr, k.ulDeclared == 0) << i;
        // Every data buffer handed to the ioctl sits on a 4096-byte boundary, so the transport
        // copies through its own buffer: an Out byte is padded to two and In data is copied back.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(r.sptd.DataBuffer) % 4096, 0u) << i;
    }
    // The single 0x77 goes out followed by one zero byte of padding.
    EXPECT_EQ(pOps->vecRequests[0].vecOut, (std::vector<BYTE>{0x77, 0}));
    EXPECT_EQ(abIn1[0], 0xAB);  // one byte copied back
    // The fake's 0xAB fill reaches both ends of the 64-byte block.
    EXPECT_EQ(vecBlock[0], 0xAB);
    EXPECT_EQ(vecBlock[63], 0xAB);
    EXPECT_EQ(pOps->vecRequests[5].vecOut, vecBig);
}

TEST(ScsiPassThroughTransport, FailuresFailTheExchangeTellTheSenseAndALostBoard)
{
    auto pOps = std::make_shared<CFakeSptOps>();
    CScsiPassThroughTransport t(pOps);
    const int c = t.Open({'E', ""});
    const BYTE abCdb[16] = {0xD3};
    std::vector<BYTE> vecBuf(64, 0x11);
    std::string strOutput;
    platform::win::ScopedDebugOutput capture([&](std::string_view s) { strOutput += s; });

    pOps->byScsiStatus = 2;  // CHECK CONDITION: ILLEGAL REQUEST, INVALID FIELD IN CDB
    pOps->abSense[0] = 0x70;
    pOps->abSense[2] = 0x05;
    pOps->abSense[12] = 0x24;
    // A CHECK CONDITION status fails the exchange although the ioctl itself succeeded.
    EXPECT_FALSE(t.Exchange(c, abCdb, IceDataDir::In, vecBuf.data(), 64, 90000));
    EXPECT_EQ(vecBuf[0], 0x11);  // nothing copied back
    // The sense key, ASC and ASCQ (byte 13, left zero) are written to the debug output that
    // ScopedDebugOutput captures.
    EXPECT_NE(strOutput.find("sense key 5, ASC 0x24, ASCQ 0x00"), std::string::npos) << strOutput;
    EXPECT_FALSE(t.LastFailureLost(c));  // the board answered

    // A request the system gave up on, or a board pulled out, loses the link; a refused one does not.
    pOps->byScsiStatus = 0;
    pOps->bIoctlResult = FALSE;
    const struct {
        DWORD dwError;
        bool bLost;
    } errors[] = {{121, true}, {1460, true}, {1167, true}, {433, true},
                  {55, true},  {21, true},   {5, false},   {87, false}};
    for (const auto& e : errors) {
        pOps->dwLastError = e.dwError;
        EXPECT_FALSE(t.Exchange(c, abCdb, IceDataDir::In, vecBuf.data(), 64, 90000));
        EXPECT_EQ(vecBuf[0], 0x11);
        // LastFailureLost reports on the latest failure of this connection, so it flips with each
        // error in the table.
        EXPECT_EQ(e.bLost, t.LastFailureLost(c)) << e.dwError;
    }

    pOps->bIoctlResult = TRUE;
    const size_t nRequests = pOps->vecRequests.size();
    // A length over ICE_MAX_DATA_LENGTH, a null buffer with a nonzero length and an unknown
    // connection (c + 1, -1) are refused before any request, which the unchanged count below
    // proves.
    EXPECT_FALSE(t.Exchange(c, abCdb, IceDataDir::In, vecBuf.data(), ICE_MAX_DATA_LENGTH + 1, 90000));
    EXPECT_FALSE(t.Exchange(c, abCdb, IceDataDir::In, nullptr, 64, 90000));
    EXPECT_FALSE(t.Exchange(c + 1, abCdb, IceDataDir::In, vecBuf.data(), 64, 90000));
    EXPECT_FALSE(t.Exchange(-1, abCdb, IceDataDir::In, vecBuf.data(), 64, 90000));
    EXPECT_EQ(pOps->vecRequests.size(), nRequests);
    // The refusals leave the connection usable.
    EXPECT_TRUE(t.Exchange(c, abCdb, IceDataDir::In, vecBuf.data(), 64, 90000));

    // Close releases the handle once; the closed connection refuses exchanges and a second Close
    // closes nothing more.
    t.Close(c);
    ASSERT_EQ(pOps->vecClosed.size(), 1u);
    EXPECT_FALSE(t.Exchange(c, abCdb, IceDataDir::In, vecBuf.data(), 64, 90000));
    t.Close(c);
    EXPECT_EQ(pOps->vecClosed.size(), 1u);
}

TEST(ScsiPassThroughTransport, TimeoutInWholeSecondsRoundedUp)
{
    const struct {
        DWORD dwMs;
        ULONG ulSeconds;
    } cases[] = {{0, 1}, {1, 1}, {999, 1}, {1000, 1}, {1001, 2}, {90000, 90}, {4294967295u, 4294968}};
    for (const auto& c : cases)
        EXPECT_EQ(CScsiPassThroughTransport::TimeoutSeconds(c.dwMs), c.ulSeconds) << c.dwMs;
}

// The system's own calls: drive C is present and local on every Windows (and in every Wine prefix).
TEST(ScsiPassThroughTransport, TheSystemsDrivesIncludeC)
{
    // The default constructor uses the real system calls instead of a fake.
    CScsiPassThroughTransport t;
    const auto drives = t.ListDrives();
    ASSERT_FALSE(drives.empty());
    EXPECT_EQ(drives.front().byKey, 'C');
    EXPECT_EQ(drives.front().strPath, "\\\\.\\C:");
}
