// DownloadHex through the driver's export: the central object set up against the fixture driver folder
// and the sample project, a simulated board with the OZ51F20 on a private socket.
#include <cstdlib>

#include "SetupFixture.h"
#include "core/COzmiInfo.h"
#include "ice/SimBoardProcess.h"
#include "platform/Clock.h"
#include "platform/Format.h"
#include "platform/TextFile.h"

extern "C" int DownloadHex(const char* hexPath, bool erase);

namespace setuptest {
namespace {

// The sample program as a flash image, made by srec_cat.
std::string FlashImage(const std::string& hex, const std::string& bin, unsigned size)
{
    const std::string cmd =
        platform::Format("srec_cat '%s' -intel -fill 0x00 0 0x%X -o '%s' -binary", hex.c_str(), size, bin.c_str());
    std::string image;
    if (std::system(cmd.c_str()) == 0)
        platform::ReadFileBytes(bin, image);
    return image;
}

TEST_F(SetupTest, DownloadHexWritesTheProjectOutputIntoTheBoard)
{
    platform::FakeClock clock;
    platform::ScopedClock useClock{clock};
    CSimBoards board{{ShippedProfile("OZ51F20")}};
    ASSERT_TRUE(board.Ready());
    ::setenv("HALVORIN_BOARDS", board.BoardList().c_str(), 1);
    ASSERT_EQ(0, g_OzmiInfo.InitSession());

    const std::string hex = Project("Objects/demo.hex");
    EXPECT_EQ(1, DownloadHex(hex.c_str(), true));

    EXPECT_EQ(std::vector<std::string>{"\"\" \"Download Successful!\""}, Boxes());
    const std::string expected = FlashImage(hex, Project("demo.bin"), 0x4000);
    ASSERT_EQ(0x4000u, expected.size());
    bool bOk = false;
    EXPECT_EQ(expected, board.Ctl(0, "dump code 0 0x4000", &bOk));
    EXPECT_TRUE(bOk);
    ::unsetenv("HALVORIN_BOARDS");
}

}  // namespace
}  // namespace setuptest
