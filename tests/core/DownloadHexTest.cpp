// DownloadHex through the driver's export: the central object set up against the fixture driver folder
// and the sample project, a simulated board with the OZ51F20 on a private socket.
#include <cstdlib>
#include <optional>

#include "RunTool.h"
#include "SetupFixture.h"
#include "TestEnv.h"
#include "core/session/COzmiInfo.h"
#include "ice/SimBoardProcess.h"
#include "platform/Clock.h"
#include "platform/Format.h"
#include "platform/TextFile.h"
#include "platform/ui/UiScript.h"

extern "C" int DownloadHex(const char* hexPath, bool erase);

namespace setuptest {
namespace {

// The sample program as a flash image, made by srec_cat.
std::string FlashImage(const std::string& hex, const std::string& bin, unsigned size)
{
    std::string image;
    EXPECT_TRUE(testtool::NeedTool("srec_cat"));
    if (testtool::RunTool({"srec_cat", hex, "-intel", "-fill", "0x00", "0", platform::Format("0x%X", size), "-o", bin,
                           "-binary"}) == 0)
        platform::ReadFileBytes(bin, image);
    return image;
}

// Set up for the sample project with the OZ51F20 on a simulated board.
class DownloadHexTest : public SetupTest {
public:
    void SetUp() override
    {
        SetupTest::SetUp();
        m_Board.emplace(std::vector<std::string>{ShippedProfile("OZ51F20")});
        ASSERT_TRUE(m_Board->Ready());
        ::setenv("HALVORIN_BOARDS", m_Board->BoardList().c_str(), 1);
        ASSERT_EQ(0, g_OzmiInfo.InitSession());
    }
    void TearDown() override
    {
        ::unsetenv("HALVORIN_BOARDS");
        SetupTest::TearDown();
    }

    std::string Ctl(const std::string& command, bool* pOk = nullptr) { return m_Board->Ctl(0, command, pOk); }

    platform::FakeClock m_Clock;
    platform::ScopedClock m_UseClock{m_Clock};
    std::optional<CSimBoards> m_Board;
};

TEST_F(DownloadHexTest, WritesTheProjectOutputIntoTheBoard)
{
    // The erase clears the code area (to CODE_END 0x3FEF); the top block with the VBG bytes and the
    // configuration word stays.
    const std::string top = Ctl("dump code 0x3FF0 16");
    ASSERT_EQ(16u, top.size());
    ASSERT_NE(std::string(16, '\0'), top);
    const std::string hex = Project("Objects/demo.hex");
    EXPECT_EQ(1, DownloadHex(hex.c_str(), true));

    EXPECT_EQ(std::vector<std::string>{"\"\" \"Download Successful!\""}, Boxes());
    const std::string expected = FlashImage(hex, Project("demo.bin"), 0x3FF0);
    ASSERT_EQ(0x3FF0u, expected.size());
    bool bOk = false;
    EXPECT_EQ(expected, Ctl("dump code 0 0x3FF0", &bOk));
    EXPECT_TRUE(bOk);
    EXPECT_EQ(top, Ctl("dump code 0x3FF0 16"));
}

// Exactly one box says how a download ended; after a good one the chip runs; a failed one leaves the
// next download free to succeed.
TEST_F(DownloadHexTest, EndsWithOneBox)
{
    const std::string noBlocks = Project("Objects/empty.hex");
    WriteText(noBlocks, ":00000001FF\r\n");

    const struct {
        const char* what;
        const char* fault;
        std::string hex;
        bool bErase;
        int nResult;
        const char* box;
    } cases[] = {
        {"erase write refused", "fault W6 fail times=1", Project("Objects/demo.hex"), true, 0, "Erase Failed!"},
        {"block write refused", "fault W6 fail times=1", Project("Objects/demo.hex"), false, 0, "Download Failed!"},
        // The board acknowledges the write of the second block (after the erase and the first) without
        // doing it: the erased flash reads back.
        {"block write acknowledged, not done", "fault W6 nohalt after=2 times=1", Project("Objects/demo.hex"), true, 0,
         "Download Failed!\\nVerify failed at 0x0100."},  // the journal writes a line end as \\n
        {"no blocks", "", noBlocks, false, 1, "Download Successful!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ui::ClearJournal();
        if (*c.fault)
            Ctl(c.fault);
        EXPECT_EQ(c.nResult, DownloadHex(c.hex.c_str(), c.bErase));
        EXPECT_EQ(std::vector<std::string>{std::string("\"\" \"") + c.box + "\""}, Boxes());
        if (c.nResult == 1) {
            EXPECT_NE(std::string::npos, Ctl("status").find("target=running")) << Ctl("status");
        }
        Ctl("fault clear");
    }
    platform::ui::ClearJournal();
    EXPECT_EQ(1, DownloadHex(Project("Objects/demo.hex").c_str(), true));
}

}  // namespace
}  // namespace setuptest
