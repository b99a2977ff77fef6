// Searches of the transport library on the Windows drive transports: boards found by their INQUIRY
// identity through the storage pass-through, none under ASPI.
#include <gtest/gtest.h>

#include "WinTransportFakes.h"
#include "ice/transport/IceLib.h"

using wintest::Bit;
using wintest::CFakeAspiOps;
using wintest::CFakeSptOps;
using wintest::FakeAspi;
using wintest::g_fake;

TEST(ScsiPassThroughTransport, SearchFindsBoardsByIdentityAndClosesTheOthers)
{
    auto pOps = std::make_shared<CFakeSptOps>();
    pOps->dwMask = Bit('C') | Bit('D') | Bit('E') | Bit('G');
    pOps->mapTypes = {{L'D', DRIVE_REMOTE}};
    pOps->mapIdentity = {{L'C', "Generic "}, {L'E', "TST-ICE1"}, {L'G', "TST-ICE1"}};
    IceLibSetTransport(std::make_shared<CScsiPassThroughTransport>(pOps));
    EXPECT_EQ(IceLibSearch("TST-ICE1"), 2);
    EXPECT_EQ(IceLibGetKey(0), 'E');
    EXPECT_EQ(IceLibGetKey(1), 'G');
    EXPECT_EQ(IceLibGetEntry(4).bySlotOfDrive, 0);
    EXPECT_EQ(IceLibGetEntry(6).bySlotOfDrive, 1);
    EXPECT_EQ(pOps->vecOpened.size(), 3u);  // never the network drive
    ASSERT_EQ(pOps->vecClosed.size(), 1u);  // the ordinary disk, after its INQUIRY
    EXPECT_EQ(pOps->vecClosed[0], reinterpret_cast<HANDLE>(std::uintptr_t{0x1000 + L'C'}));
    ASSERT_EQ(pOps->vecRequests.size(), 3u);
    for (const auto& r : pOps->vecRequests) {
        EXPECT_EQ(r.sptd.Cdb[0], 0x12);
        EXPECT_EQ(r.sptd.Cdb[4], 56);
        EXPECT_EQ(r.sptd.DataTransferLength, 56u);
        EXPECT_EQ(r.sptd.DataIn, SCSI_IOCTL_DATA_IN);
    }
    IceLibCloseAll();
    EXPECT_EQ(pOps->vecClosed.size(), 3u);
    IceLibSetTransport(nullptr);
}

TEST(AspiTransport, SearchUnderAspiFindsNoBoard)
{
    g_fake = FakeAspi{};
    auto pOps = std::make_shared<CFakeAspiOps>();
    auto pTransport = std::make_shared<CAspiTransport>(pOps);
    IceLibSetTransport(pTransport);
    EXPECT_EQ(IceLibSearch("TST-ICE1"), 0);
    EXPECT_EQ(IceLibGetHandle(0), INVALID_HANDLE_VALUE);
    EXPECT_TRUE(pTransport->IsStarted());  // the library is up, it just names no drive
    EXPECT_EQ(pOps->nLoads, 1);
    for (BYTE b : g_fake.vecCommands)
        EXPECT_NE(b, ASPI_SC_EXEC_SCSI_CMD);  // not even an INQUIRY
    IceLibCloseAll();
    EXPECT_FALSE(pOps->bLoaded);  // closing everything unloads the library
    EXPECT_EQ(IceLibSearch("TST-ICE1"), 0);
    EXPECT_EQ(pOps->nLoads, 2);  // and the next search loads it again
    IceLibSetTransport(nullptr);
    pTransport.reset();
    EXPECT_FALSE(pOps->bLoaded);  // unloaded with the transport
}
