// The shared state blocks as a companion program sees them: opened by name from this process while
// the central object is set up, connects and stops.
#include <cstdlib>

#include "LcdTestSupport.h"
#include "core/SetupFixture.h"
#include "core/session/COzmiInfo.h"
#include "ice/SimBoardProcess.h"
#include "platform/Clock.h"
#include "platform/ModulePath.h"
#include "platform/TextFile.h"
#include "platform/shm/SharedBlock.h"

namespace {

using lcdtest::ScopedEnvironment;

class SharedStateTest : public setuptest::SetupTest {
protected:
    // What a companion program reads: the block opened by its name.
    const BYTE* Companion()
    {
        if (!m_Companion.GetData())
            m_Companion.Create("structHalvorinState", CSharedStateHolder::kStateBlockSize);
        return m_Companion.GetData();
    }

    ScopedEnvironment m_Shm{"HALVORIN_SHM_PREFIX", lcdtest::UniquePrefix()};
    CSharedBlock m_Companion;
};

TEST_F(SharedStateTest, SetUpPublishesThePathsAndConnectAndStopTheHostState)
{
    platform::FakeClock clock;
    platform::ScopedClock useClock{clock};
    std::string profile;
    ASSERT_TRUE(platform::ReadFileBytes(std::string(HX_SOURCE_DIR) + "/sim/board/profiles/OZ51F20.profile", profile));
    CSimBoards board{{profile}};
    ASSERT_TRUE(board.Ready());
    ScopedEnvironment boards("HALVORIN_BOARDS", board.BoardList());
    ASSERT_EQ(0, g_OzmiInfo.InitSession());

    const BYTE* p = Companion();
    ASSERT_NE(nullptr, p);
    const std::string self = platform::GetExecutablePath();  // the driver is linked into this program
    EXPECT_EQ(self, reinterpret_cast<const char*>(p + CSharedStateHolder::kDriverPathOffset));
    EXPECT_EQ(self, reinterpret_cast<const char*>(p + CSharedStateHolder::kHostPathOffset));
    EXPECT_EQ(0, p[0]);
    for (const char* other : {"m_structHalvorinPath", "structTarmelState"}) {
        CSharedBlock block;
        EXPECT_EQ(1, block.Create(other, other[0] == 'm' ? 520 : 1124)) << other;
        EXPECT_TRUE(block.GetData() && block.GetData()[0] == 0) << other;
    }

    g_OzmiInfo.m_bDownloadOnly = 1;
    ASSERT_FALSE(g_OzmiInfo.InitTarget());
    EXPECT_EQ(HOST_STATE_DOWNLOAD_ONLY, p[0]);
    g_OzmiInfo.StopTarget();
    EXPECT_EQ(HOST_STATE_NONE, p[0]);
    g_OzmiInfo.m_bDownloadOnly = 0;
    ASSERT_FALSE(g_OzmiInfo.InitTarget());
    EXPECT_EQ(HOST_STATE_DEBUGGING, p[0]);
    g_OzmiInfo.StopTarget();
    EXPECT_EQ(HOST_STATE_NONE, p[0]);

    // Another set-up opens the same block again: what companions wrote stays.
    g_OzmiInfo.m_SharedState.SetShowUpdater(1);
    ASSERT_EQ(0, g_OzmiInfo.InitSession());
    EXPECT_EQ(1, p[1]);
}

TEST_F(SharedStateTest, AConnectThatFindsNoBoardLeavesNoTargetState)
{
    ScopedEnvironment boards("HALVORIN_BOARDS", "sim:" + m_Work / "no-board");
    ASSERT_EQ(0, g_OzmiInfo.InitSession());
    const BYTE* p = Companion();
    ASSERT_NE(nullptr, p);
    g_OzmiInfo.m_bDownloadOnly = 0;
    EXPECT_TRUE(g_OzmiInfo.InitTarget());
    EXPECT_EQ(HOST_STATE_NONE, p[0]);
    g_OzmiInfo.StopTarget();
}

}  // namespace
