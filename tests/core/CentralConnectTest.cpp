// The central object's own connect and stop against the simulated board: the images it makes, what a
// board that does not answer leaves, the refusal of debugging with on-chip CRC16, and a second stop.
#include <algorithm>

#include "core/TargetFixture.h"
#include "ice/COzDriver.h"
#include "ice/transport/IceLib.h"
#include "ice/transport/SimSocketTransport.h"
#include "platform/ui/UiScript.h"

namespace targettest {
namespace {

bool AllZero(const BYTE* p, std::size_t n)
{
    return std::all_of(p, p + n, [](BYTE b) { return b == 0; });
}

TEST_F(TargetTest, ConnectMakesTheImagesAndStopReleasesThemAndTheBoard)
{
    ConnectBoard();
    EXPECT_EQ(1, DevOZ4710ICE.IsConnected());
    ASSERT_NE(nullptr, g_OzmiInfo._pROMBuf);
    ASSERT_NE(nullptr, g_OzmiInfo._pNMIBuf);
    ASSERT_NE(nullptr, _gDrvState._pPageBuf);
    EXPECT_TRUE(AllZero(_gDrvState._pPageBuf.get(), TARGET_IMAGE_SIZE));

    g_OzmiInfo.StopTarget();
    EXPECT_EQ(nullptr, g_OzmiInfo._pROMBuf);
    EXPECT_EQ(nullptr, g_OzmiInfo._pNMIBuf);
    EXPECT_EQ(nullptr, _gDrvState._pPageBuf);
    EXPECT_EQ(0, DevOZ4710ICE.IsConnected());

    // A second stop finds nothing to release and sends nothing.
    ResetCounters();
    g_OzmiInfo.StopTarget();
    EXPECT_TRUE(Counters().empty());
    EXPECT_EQ(nullptr, g_OzmiInfo._pROMBuf);
}

TEST_F(TargetTest, ConnectWithoutABoardKeepsTheProgramImagesUntilStop)
{
    IceLibSetTransport(std::make_shared<CSimSocketTransport>(ParseSimBoardList("")));
    DevOZ4710ICE.AttachSession(&g_OzmiInfo);
    g_OzmiInfo.SetHostCallbacks(DriverStateLink());
    g_OzmiInfo.m_Progress.Bind(&g_OzmiInfo);
    g_OzmiInfo.m_bSessionReady = 1;
    _gEVMode = eIceMode;

    EXPECT_TRUE(g_OzmiInfo.InitTarget());

    const std::vector<std::string> lines = WindowLines();
    EXPECT_NE(lines.end(),
              std::find(lines.begin(), lines.end(), "Initial target failed ! Please recheck target board. "))
        << ::testing::PrintToString(lines);
    EXPECT_EQ(0, _gEVMode);
    ASSERT_NE(nullptr, g_OzmiInfo._pROMBuf);
    EXPECT_TRUE(AllZero(g_OzmiInfo._pROMBuf.get(), TARGET_IMAGE_SIZE));
    EXPECT_NE(nullptr, _gDrvState._pPageBuf);
    EXPECT_EQ(nullptr, g_OzmiInfo._pNMIBuf);
    EXPECT_FALSE(g_OzmiInfo.IsTargetConnected());

    g_OzmiInfo.StopTarget();
    EXPECT_EQ(nullptr, g_OzmiInfo._pROMBuf);
    EXPECT_EQ(nullptr, _gDrvState._pPageBuf);
}

// Debugging a chip whose options switch on-chip CRC16 on is refused unless the chip allows it; a
// download-only connect goes on to the board.
TEST_F(TargetTest, OnChipCrc16RefusesDebugging)
{
    IceLibSetTransport(std::make_shared<CSimSocketTransport>(ParseSimBoardList("")));
    g_OzmiInfo.m_bSessionReady = 1;
    g_OzmiInfo.m_bCrc16Allowed = 1;
    g_OzmiInfo.m_bCrc16Option = 1;
    const struct {
        BYTE bDownloadOnly;
        DWORD dwEnableDebug;
        bool bRefused;
    } cases[] = {{0, 0, true}, {0, 1, false}, {1, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.bDownloadOnly) << " " << c.dwEnableDebug);
        platform::ui::ClearJournal();
        m_Ide.Clear();
        g_OzmiInfo.m_bDownloadOnly = c.bDownloadOnly;
        _gIcInfo.OnChipCRC16.EnableDebug = c.dwEnableDebug;

        EXPECT_TRUE(g_OzmiInfo.InitTarget());  // no board either way

        const std::vector<std::string> journal = platform::ui::Journal();
        const bool bBox = std::any_of(journal.begin(), journal.end(), [](const std::string& line) {
            return line.find("On Chip CRC16 is enabled in the options, so the chip cannot be debugged.") !=
                std::string::npos;
        });
        EXPECT_EQ(c.bRefused, bBox);
        EXPECT_EQ(c.bRefused, g_OzmiInfo._pROMBuf == nullptr);
        g_OzmiInfo.StopTarget();
    }
    g_OzmiInfo.m_bCrc16Allowed = 0;
    g_OzmiInfo.m_bCrc16Option = 0;
    _gIcInfo.OnChipCRC16.EnableDebug = 0;
}

}  // namespace
}  // namespace targettest
