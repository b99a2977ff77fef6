// Device start and stop within one process: the choice, the dialog and the shared table. A second
// table object plays another process: its claims are marked by its own descriptor.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/LogFile.h"
#include "ice/IceTestSupport.h"
#include "ice/SelectDeviceDlg.h"
#include "ice/SharedDeviceTable.h"
#include "platform/TempFolder.h"
#include "platform/TextFile.h"
#include "platform/shm/NamedLock.h"
#include "platform/shm/SharedSegment.h"
#include "platform/ui/UiScript.h"
#include "platform/ui/WindowRegistry.h"

namespace {

class DeviceChoiceTest : public IceRecorderTest {
protected:
    // Another process holding the board with this key.
    void TakenElsewhere(BYTE byKey)
    {
        ASSERT_TRUE(m_Other.Attach());
        ASSERT_EQ(m_Other.Fill(Board(byKey), byKey, 0x999, "TST-ICE1"), CSharedDeviceTable::Free);
        ASSERT_EQ(m_Other.Claim(Board(byKey), 0x999), CSharedDeviceTable::ClaimResult::Claimed);
    }
    // The name of a fake drive's board: its letter.
    static std::string Board(BYTE byKey) { return std::string(1, static_cast<char>(byKey)); }
    void TearDown() override
    {
        m_Other.Detach();
        IceRecorderTest::TearDown();
    }
    bool DialogShown() const
    {
        for (const auto& line : platform::ui::Journal())
            if (line.rfind("dialog 5124 open", 0) == 0)
                return true;
        return false;
    }
    CSharedDeviceTable m_Other;
};

}  // namespace

TEST_F(DeviceChoiceTest, OneFreeBoardIsClaimedWithoutAsking)
{
    ASSERT_EQ(m_Drv.API_OZ4710_Init(1), 0);
    EXPECT_FALSE(DialogShown());
    EXPECT_NE(g_hDev, nullptr);
    EXPECT_EQ(g_byDevKey, 'E');
    EXPECT_EQ(m_Drv.IsConnected(), 1);
    // The board got the chip's ICE type when offered and again when claimed, each with its verdict.
    EXPECT_EQ(CommandList(m_pRec->Records()), "W15 R3 W15 R3");
    SharedDeviceSection s;
    ASSERT_TRUE(SharedDeviceTable().Snapshot(s));
    ASSERT_EQ(static_cast<int>(s.nCount), 1);
    EXPECT_EQ(s.aRecords[0].byKey, 'E');
    EXPECT_STREQ(s.aRecords[0].szBoard, "E");
    EXPECT_EQ(static_cast<int>(s.aRecords[0].nInUse), 1);
    EXPECT_STREQ(s.aRecords[0].szIdentity, "TST-ICE1");
    EXPECT_EQ(m_Drv.GetCurrentBoardId(), "E");
    m_Drv.API_OZ4710_StopTarget();
    EXPECT_EQ(m_Drv.GetCurrentBoardId(), "");
    ASSERT_TRUE(SharedDeviceTable().Snapshot(s));
    EXPECT_EQ(static_cast<int>(s.aRecords[0].nInUse), 0);
    EXPECT_EQ(g_hDev, nullptr);
    EXPECT_EQ(_gEVMode, eIceMode);
}

TEST_F(DeviceChoiceTest, StartingAgainWithoutAStopChoosesAgain)
{
    ASSERT_EQ(m_Drv.API_OZ4710_Init(0), 0);
    const HANDLE hFirst = g_hDev;
    ASSERT_EQ(m_Drv.API_OZ4710_Init(0), 0);
    EXPECT_NE(g_hDev, hFirst);
    m_Drv.API_OZ4710_StopTarget();
    SharedDeviceSection s;
    ASSERT_TRUE(SharedDeviceTable().Snapshot(s));
    EXPECT_EQ(static_cast<int>(s.aRecords[0].nInUse), 0);
}

TEST_F(DeviceChoiceTest, NoBoardFound)
{
    UseDrives({{'E', "OTHER"}});
    m_Session.texts["CantFindDevice"] = "table text";
    EXPECT_EQ(m_Drv.API_OZ4710_Init(1), 1);
    ASSERT_EQ(BoxLines().size(), 1u);
    EXPECT_NE(BoxLines()[0].find("Can not found any device . Please recheck target board! "), std::string::npos);
    ASSERT_EQ(m_Session.hostLines.size(), 1u);
    EXPECT_EQ(m_Session.hostLines[0],
              "Can not found any Ozmi device . Please recheck target board! \nUSB Device is == 0 !\n");
    // Without messages only the output window hears of it.
    m_Session.bHideMaker = true;
    m_Session.bUseTable = true;
    platform::ui::ClearJournal();
    EXPECT_EQ(m_Drv.API_OZ4710_Init(0), 1);
    EXPECT_TRUE(BoxLines().empty());
    EXPECT_EQ(m_Session.hostLines[1],
              "Can not found any device . Please recheck target board! \nUSB Device is == 0 !\n");
    EXPECT_EQ(m_Drv.API_OZ4710_Init(1), 1);
    EXPECT_NE(BoxLines()[0].find("table text"), std::string::npos);
}

TEST_F(DeviceChoiceTest, WithoutAnIceNameNoDriveIsTouched)
{
    UseDrives({{'C', ""}});
    m_Session.SetIceName("");
    EXPECT_EQ(m_Drv.API_OZ4710_Init(0), 1);
    EXPECT_TRUE(m_pRec->Records(true).empty());
    // The message says why instead of blaming the board's connection.
    EXPECT_EQ(m_Drv.API_OZ4710_Init(1), 1);
    ASSERT_EQ(BoxLines().size(), 1u);
    EXPECT_NE(BoxLines()[0].find("The selected chip's description names no ICE board ([ICE_NAME])"), std::string::npos);
}

TEST_F(DeviceChoiceTest, SingleBoardTakenByAnotherProcess)
{
    TakenElsewhere('E');
    EXPECT_EQ(m_Drv.API_OZ4710_Init(1), 1);
    EXPECT_EQ(_gEVMode, 0);
    EXPECT_EQ(g_hDev, nullptr);
    ASSERT_EQ(BoxLines().size(), 1u);
    EXPECT_NE(BoxLines()[0].find("No nonused device!\\n USB hardware has been occupied."), std::string::npos);
    // The other process's board got no ICE type of ours, and our stop leaves its claim alone.
    EXPECT_TRUE(m_pRec->Records().empty());
    m_Drv.API_OZ4710_StopTarget();
    SharedDeviceSection s;
    ASSERT_TRUE(SharedDeviceTable().Snapshot(s));
    EXPECT_EQ(static_cast<int>(s.aRecords[0].nInUse), 1);
}

TEST_F(DeviceChoiceTest, DialogOffersOnlyFreeBoards)
{
    UseDrives({{'E', "TST-ICE1"}, {'F', "TST-ICE1"}, {'G', "TST-ICE1"}});
    TakenElsewhere('E');
    // OK is disabled until a board is clicked, and a taken board cannot be clicked.
    platform::ui::AppendScriptCall([](platform::ui::Dialog& d) {
        EXPECT_FALSE(d.Click(IDOK));
        EXPECT_FALSE(d.Click(5120));
    });
    platform::ui::AppendScript("click 5122; ok");
    ASSERT_EQ(m_Drv.API_OZ4710_Init(1), 0);
    EXPECT_TRUE(DialogShown());
    EXPECT_EQ(m_Drv.GetDeviceAvailability(0), ICE_DEVICE_TAKEN);
    EXPECT_EQ(m_Drv.GetDeviceAvailability(1), ICE_DEVICE_FREE);
    EXPECT_EQ(m_Drv.GetDeviceAvailability(3), ICE_DEVICE_NONE);
    EXPECT_EQ(g_byDevKey, 'G');
    EXPECT_EQ(m_Drv.GetSelection(), 2);
    m_Drv.API_OZ4710_StopTarget();
    // Only our own board was released.
    SharedDeviceSection s;
    ASSERT_TRUE(SharedDeviceTable().Snapshot(s));
    for (int i = 0; i < s.nCount; ++i)
        EXPECT_EQ(static_cast<int>(s.aRecords[i].nInUse), s.aRecords[i].byKey == 'E' ? 1 : 0);
}

// The choice is shown with the driver's resources, and the IDE's resource handle is back afterwards.
TEST_F(DeviceChoiceTest, DialogRunsOnTheDriversResources)
{
    UseDrives({{'E', "TST-ICE1"}, {'F', "TST-ICE1"}});
    HINSTANCE const hIde = reinterpret_cast<HINSTANCE>(std::intptr_t{0x1DE});
    m_Session.hResources = reinterpret_cast<HINSTANCE>(std::intptr_t{0xD1D});
    platform::ui::AfxSetResourceHandle(hIde);
    HINSTANCE hSeen = nullptr;
    platform::ui::AppendScriptCall([&](platform::ui::Dialog&) { hSeen = platform::ui::AfxGetResourceHandle(); });
    platform::ui::AppendScript("click 5121; ok");
    EXPECT_EQ(m_Drv.API_OZ4710_Init(1), 0);
    EXPECT_EQ(hSeen, m_Session.hResources);
    EXPECT_EQ(platform::ui::AfxGetResourceHandle(), hIde);
    EXPECT_EQ(g_byDevKey, 'F');
    platform::ui::AfxSetResourceHandle(nullptr);
    m_Drv.API_OZ4710_StopTarget();
}

TEST_F(DeviceChoiceTest, ClosingTheDialogClaimsNothing)
{
    UseDrives({{'E', "TST-ICE1"}, {'F', "TST-ICE1"}});
    TakenElsewhere('E');
    for (const char* script : {"close", "cancel", ""}) {
        SCOPED_TRACE(script);
        platform::ui::SetScript(script);
        platform::ui::ClearJournal();
        EXPECT_EQ(m_Drv.API_OZ4710_Init(1), 1);
        EXPECT_EQ(g_hDev, nullptr);
        EXPECT_EQ(m_Drv.GetSelection(), ICE_NO_SELECTION);
        ASSERT_EQ(BoxLines().size(), 1u);
        EXPECT_NE(BoxLines()[0].find("No ICE board was chosen. With several boards attached, choose the one"),
                  std::string::npos);
    }
    SharedDeviceSection s;
    ASSERT_TRUE(SharedDeviceTable().Snapshot(s));
    for (int i = 0; i < s.nCount; ++i)
        EXPECT_EQ(static_cast<int>(s.aRecords[i].nInUse), s.aRecords[i].byKey == 'E' ? 1 : 0);
    // A stop after such a start releases nothing.
    m_Drv.API_OZ4710_StopTarget();
    ASSERT_TRUE(SharedDeviceTable().Snapshot(s));
    EXPECT_EQ(static_cast<int>(s.aRecords[0].nInUse), 1);
}

TEST_F(DeviceChoiceTest, NoFreeBoardAmongSeveral)
{
    UseDrives({{'E', "TST-ICE1"}, {'F', "TST-ICE1"}});
    TakenElsewhere('E');
    TakenElsewhere('F');
    platform::ui::SetScript("ok");
    EXPECT_EQ(m_Drv.API_OZ4710_Init(1), 1);
    EXPECT_TRUE(DialogShown());
    EXPECT_NE(BoxLines()[0].find("No ICE board was chosen."), std::string::npos);
    EXPECT_EQ(_gEVMode, 0);
}

TEST_F(DeviceChoiceTest, ClaimIsCheckedAgainAfterTheDialog)
{
    UseDrives({{'E', "TST-ICE1"}, {'F', "TST-ICE1"}});
    // The other process takes F while the dialog is open: the dialog's click is the last moment.
    class CRacingDlg { };
    platform::ui::SetScript("click 5121; ok");
    ASSERT_TRUE(m_Other.Attach());
    // F becomes known to the table first, so the other claim finds its record.
    ASSERT_EQ(m_Other.Fill(Board('F'), 'F', 0x999, "TST-ICE1"), CSharedDeviceTable::Free);
    m_pRec->SetResponder([this](const IceExchangeRecord& rec, BYTE*) {
        // The click sends the ICE type to F: the other process claims F just then.
        if (rec.byKey == 'F' && rec.abCdb[6] == ICE_W_SET_ICE_TYPE && platform::ui::PendingSteps() == 1)
            m_Other.Claim(Board('F'), 0x999);
        return TRUE;
    });
    EXPECT_EQ(m_Drv.API_OZ4710_Init(1), 1);
    EXPECT_EQ(g_hDev, nullptr);
    EXPECT_NE(BoxLines().back().find("No nonused device!"), std::string::npos);
}

TEST_F(DeviceChoiceTest, ClaimOfAGoneProcessCountsAsFree)
{
    TakenElsewhere('E');
    m_Other.Detach();  // the other process ends without releasing
    EXPECT_EQ(m_Drv.API_OZ4710_Init(0), 0);
    EXPECT_EQ(g_byDevKey, 'E');
}

// The table of 32 records full: a board nobody holds gives its record up to the board being claimed;
// one that no record can be had for is refused, with a message, and the boards after it in the list
// are still offered.
TEST_F(DeviceChoiceTest, FullTable)
{
    const auto Other = [](int i) { return Board(static_cast<BYTE>(0x80 + i)); };
    const auto Records = [] {
        SharedDeviceSection s{};
        EXPECT_TRUE(SharedDeviceTable().Snapshot(s));
        std::string out;
        for (int i = 0; i < s.nCount; ++i)
            out += std::string(s.aRecords[i].szBoard) + (s.aRecords[i].nInUse ? "+" : "") + " ";
        return out;
    };
    ASSERT_TRUE(m_Other.Attach());
    for (int i = 0; i < SHARED_DEVICE_RECORDS; ++i) {
        ASSERT_EQ(m_Other.Fill(Other(i), static_cast<BYTE>(0x80 + i), 1, "X"), CSharedDeviceTable::Free);
        ASSERT_EQ(m_Other.Claim(Other(i), 1), CSharedDeviceTable::ClaimResult::Claimed);
    }
    const std::string strFull = Records();
    EXPECT_EQ(m_Other.Fill(Board('Q'), 'Q', 1, "X"), CSharedDeviceTable::TableFull);
    EXPECT_EQ(m_Other.Claim(Board('Q'), 1), CSharedDeviceTable::ClaimResult::TableFull);
    EXPECT_EQ(Records(), strFull);

    // Every record held: the board is not claimed without one.
    EXPECT_EQ(m_Drv.API_OZ4710_Init(1), 1);
    EXPECT_EQ(g_hDev, nullptr);
    EXPECT_EQ(m_Drv.GetDeviceAvailability(0), ICE_DEVICE_NONE);
    ASSERT_EQ(BoxLines().size(), 1u);
    EXPECT_NE(BoxLines()[0].find("The table of ICE boards shared by all programs is full"), std::string::npos)
        << BoxLines()[0];
    EXPECT_EQ(Records(), strFull);
    UseDrives({{'E', "TST-ICE1"}, {'F', "TST-ICE1"}});
    platform::ui::AppendScriptCall([](platform::ui::Dialog& d) {
        EXPECT_FALSE(d.Click(5120));
        EXPECT_FALSE(d.Click(5121));
    });
    platform::ui::AppendScript("ok");
    EXPECT_EQ(m_Drv.API_OZ4710_Init(0), 1);

    // One board let go: its record is there for either of the two new boards, and both are offered.
    m_Other.Release(Other(5));
    UseDrives({{'E', "TST-ICE1"}, {'F', "TST-ICE1"}});
    platform::ui::SetScript("click 5121; ok");
    ASSERT_EQ(m_Drv.API_OZ4710_Init(0), 0);
    EXPECT_EQ(m_Drv.GetDeviceAvailability(0), ICE_DEVICE_FREE);
    EXPECT_EQ(m_Drv.GetDeviceAvailability(1), ICE_DEVICE_FREE);
    EXPECT_EQ(g_byDevKey, 'F');
    m_Drv.API_OZ4710_StopTarget();
    platform::ui::SetScript("click 5120; ok");
    ASSERT_EQ(m_Drv.API_OZ4710_Init(0), 0);
    EXPECT_EQ(g_byDevKey, 'E');
    std::string strExpected = strFull;
    strExpected.replace(strExpected.find(Other(5) + "+"), 2, "E+");
    EXPECT_EQ(Records(), strExpected);
    m_Drv.API_OZ4710_StopTarget();

    // The claims of a process that ended count as no claims: their records are taken too.
    m_Other.Detach();
    UseDrives({{'G', "TST-ICE1"}});
    ASSERT_EQ(m_Drv.API_OZ4710_Init(0), 0);
    EXPECT_EQ(Records().substr(0, 3), "G+ ");
    ASSERT_TRUE(m_Other.Attach());
    EXPECT_EQ(m_Other.Fill(Board('G'), 'G', 1, "X"), CSharedDeviceTable::Taken);
    EXPECT_EQ(m_Other.Claim(Other(0), 1), CSharedDeviceTable::ClaimResult::Claimed);
}

// The board's own lock, which a copy of the library in another folder (with a table of its own) takes
// as well: a board it holds is not offered nor claimed, and a claim of ours keeps it off.
TEST_F(DeviceChoiceTest, BoardLockHeldByAnotherCopy)
{
    using platform::shm::NamedLock;
    {
        NamedLock copy;
        ASSERT_EQ(copy.Acquire(CSharedDeviceTable::BoardLockBase(Board('E'))), NamedLock::Result::Acquired);
        EXPECT_EQ(m_Drv.API_OZ4710_Init(1), 1);
        EXPECT_EQ(g_hDev, nullptr);
        ASSERT_EQ(BoxLines().size(), 1u);
        EXPECT_NE(BoxLines()[0].find("No nonused device!"), std::string::npos);
        EXPECT_TRUE(m_pRec->Records().empty());  // no ICE type of ours for a board in other hands
        UseDrives({{'E', "TST-ICE1"}, {'F', "TST-ICE1"}});
        platform::ui::AppendScriptCall([](platform::ui::Dialog& d) { EXPECT_FALSE(d.Click(5120)); });
        platform::ui::AppendScript("click 5121; ok");
        ASSERT_EQ(m_Drv.API_OZ4710_Init(0), 0);
        EXPECT_EQ(m_Drv.GetDeviceAvailability(0), ICE_DEVICE_TAKEN);
        EXPECT_EQ(g_byDevKey, 'F');
        // Ours is held as well.
        NamedLock copyOfF;
        EXPECT_EQ(copyOfF.Acquire(CSharedDeviceTable::BoardLockBase(Board('F'))), NamedLock::Result::Held);
        m_Drv.API_OZ4710_StopTarget();
        EXPECT_EQ(NamedLock::Probe(CSharedDeviceTable::BoardLockBase(Board('F'))), NamedLock::State::Free);
        // Let go, the lock leaves nothing behind.
        EXPECT_NE(::access(("/dev/shm" + CSharedDeviceTable::BoardLockName(Board('F'))).c_str(), F_OK), 0);
    }
    UseDrives({{'E', "TST-ICE1"}});
    ASSERT_EQ(m_Drv.API_OZ4710_Init(0), 0);
    EXPECT_EQ(NamedLock::Probe(CSharedDeviceTable::BoardLockBase(Board('E'))), NamedLock::State::Held);
}

// A board lock that the system refuses: nothing is claimed, and the box says why.
TEST_F(DeviceChoiceTest, BoardLockRefusedBySystem)
{
    const std::string strName = CSharedDeviceTable::BoardLockName(Board('E'));
    // Shared memory objects are files in /dev/shm; a folder there of the lock's name cannot be opened.
    const std::string strPath = "/dev/shm" + strName;
    ASSERT_EQ(::mkdir(strPath.c_str(), 0700), 0);
    struct CRemove {
        std::string path;
        ~CRemove() { ::rmdir(path.c_str()); }
    } remove{strPath};
    EXPECT_EQ(m_Drv.API_OZ4710_Init(1), 1);
    EXPECT_EQ(g_hDev, nullptr);
    ASSERT_EQ(BoxLines().size(), 1u);
    EXPECT_NE(BoxLines()[0].find(strName + ") cannot be used: it cannot be opened: "), std::string::npos)
        << BoxLines()[0];
    SharedDeviceSection s;
    ASSERT_TRUE(SharedDeviceTable().Snapshot(s));
    EXPECT_EQ(static_cast<int>(s.aRecords[0].nInUse), 0);
}

// A table that other users could reach, or that another user owns, keeps nobody off a board: no board
// is claimed, and the box and the main log say why.
TEST_F(DeviceChoiceTest, NoBoardIsClaimedWithoutTheSharedTable)
{
    platform::ScopedTempFolder dir("icelog");
    CLogFile log;
    ASSERT_TRUE(log.Open((dir / "main.log").c_str(), "w"));
    log.SetEnable(true);
    m_Session.pLog = &log;
    m_Drv.AttachSession(&m_Session);
    // Made by "another program" and gone again however the test ends.
    struct COpenTable {
        CTestSession& session;
        COzDriver& drv;
        std::string name = platform::shm::ObjectName(CSharedDeviceTable::SegmentBase());
        int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ~COpenTable()
        {
            if (fd >= 0)
                ::close(fd);
            ::shm_unlink(name.c_str());
            session.pLog = nullptr;
            drv.AttachSession(&session);
        }
    } table{m_Session, m_Drv};
    const std::string& name = table.name;
    ASSERT_GE(table.fd, 0);
    ::fchmod(table.fd, 0644);
    for (const auto& drives : {std::vector<CIceRecorder::FakeDrive>{{'E', "TST-ICE1"}},
                               std::vector<CIceRecorder::FakeDrive>{{'E', "TST-ICE1"}, {'F', "TST-ICE1"}}}) {
        SCOPED_TRACE(drives.size());
        UseDrives(drives);
        platform::ui::ClearJournal();
        platform::ui::SetScript("click 5120; ok");
        EXPECT_EQ(m_Drv.API_OZ4710_Init(1), 1);
        EXPECT_EQ(g_hDev, nullptr);
        EXPECT_EQ(_gEVMode, 0);
        EXPECT_FALSE(DialogShown());
        ASSERT_EQ(BoxLines().size(), 1u);
        EXPECT_NE(BoxLines()[0].find(name + ") cannot be used: other users may open it (mode 0644)"), std::string::npos)
            << BoxLines()[0];
    }
    ::fchmod(table.fd, 0600);
    // Once the table can be had, the next start claims the board.
    EXPECT_EQ(m_Drv.API_OZ4710_Init(0), 0);
    m_Drv.API_OZ4710_StopTarget();
    log.Close();
    std::string text;
    ASSERT_TRUE(platform::ReadFileBytes(dir / "main.log", text));
    std::erase(text, '\r');
    EXPECT_NE(text.find("Shared device table " + name + " cannot be used: other users may open it (mode 0644)\n"),
              std::string::npos)
        << text;
}

TEST_F(DeviceChoiceTest, RecordsFromOtherProcessesAreReadWithinBounds)
{
    ASSERT_TRUE(m_Other.Attach());
    ASSERT_EQ(m_Other.Fill(Board('E'), 'E', 1, std::string(70, 'x').c_str()), CSharedDeviceTable::Free);
    SharedDeviceSection s;
    ASSERT_TRUE(m_Other.Snapshot(s));
    EXPECT_STREQ(s.aRecords[0].szIdentity, "");  // too long for its field: left empty
    // A count written out of range by a broken peer is clamped, not trusted.
    platform::shm::Segment seg;
    ASSERT_TRUE(seg.Open(CSharedDeviceTable::SegmentBase(), sizeof(SharedDeviceSection)));
    static_cast<SharedDeviceSection*>(seg.Data())->nCount = 1000;
    EXPECT_EQ(m_Drv.API_OZ4710_Init(0), 0);
    static_cast<SharedDeviceSection*>(seg.Data())->nCount = -5;
    m_Drv.API_OZ4710_StopTarget();
    EXPECT_EQ(m_Drv.API_OZ4710_Init(0), 0);
}

TEST_F(DeviceChoiceTest, ChoiceSendsIceTypeOnTheLayersBlockAndAClickOnTheDriversOwn)
{
    m_Session.params.unICROM_TYPE = 12;
    m_Session.params.ICROM_DLTIME = 7;
    m_Session.params.ICROM_BUSY = 1;
    m_Session.params.IceOptFlag0 = 1;
    // The flow's set ICE type leaves its byte-write delay in the driver object's own block.
    m_Drv.API_ICE_SetICEType(12, 7, 1, 0, 1, 0, 0, 0x33);
    ASSERT_EQ(m_Drv.OwnWriteBlock()[12], 0x33);
    g_IceWriteBlock[12] = 0;

    ASSERT_EQ(m_Drv.API_OZ4710_Init(0), 0);
    EXPECT_EQ(CommandList(m_pRec->Records()), "W15 R3 W15 R3");
    for (const auto& rec : m_pRec->Records()) {
        if (rec.abCdb[0] == ICE_DIR_READ)
            continue;
        EXPECT_EQ(Params(rec, 7, 9), (std::vector<BYTE>{12, 7, 0x07}));
        EXPECT_EQ(rec.abCdb[12], 0);
    }
    EXPECT_EQ(g_IceWriteBlock[6], ICE_W_SET_ICE_TYPE);
    EXPECT_EQ(m_Drv.OwnWriteBlock()[12], 0x33);
    m_Drv.API_OZ4710_StopTarget();

    // Clicking a board in the dialog goes through the driver object: its own block, extra byte 0.
    UseDrives({{'E', "TST-ICE1"}, {'F', "TST-ICE1"}});
    platform::ui::SetScript("click 5121; ok");
    ASSERT_EQ(m_Drv.API_OZ4710_Init(0), 0);
    EXPECT_EQ(g_byDevKey, 'F');
    EXPECT_EQ(m_Drv.OwnWriteBlock()[6], ICE_W_SET_ICE_TYPE);
    EXPECT_EQ(m_Drv.OwnWriteBlock()[12], 0);
}

TEST_F(DeviceChoiceTest, DialogIsCentredAndTopmost)
{
    CSelectDeviceDlg dlg(m_Drv);
    platform::ui::SetScript("cancel");
    dlg.DoModal(nullptr);
    const RECT rc = dlg.GetWindowRect();
    EXPECT_LE(std::abs(rc.left + rc.right - platform::ui::kScreenWidth), 1);
    EXPECT_LE(std::abs(rc.top + rc.bottom - platform::ui::kScreenHeight), 1);
    EXPECT_TRUE(dlg.IsTopmost());
    EXPECT_EQ(dlg.Selection(), ICE_NO_SELECTION);
}
