// The burn-data reader of the QTP form generator: what it takes from each line, where it stops, and a
// missing file.
#include <gtest/gtest.h>

#include "BurnTestSupport.h"
#include "platform/TempFolder.h"
#include "platform/ui/UiScript.h"
#include "qtp/QtpBurnData.h"

namespace {

std::vector<BYTE> Bytes(std::initializer_list<int> list) { return std::vector<BYTE>(list.begin(), list.end()); }

TEST(QtpBurnDataTest, TakesEachRecordsDataUpToTheEndRecord)
{
    platform::ScopedTempFolder tmp("hxqtp");
    const struct {
        const char* name;
        std::string text;
        std::vector<BYTE> bytes;
    } cases[] = {
        {"full records",
         ":10000000000102030405060708090A0B0C0D0E0F78\r\n:10001000101112131415161718191A1B1C1D1E1F68\r\n"
         ":00000001FF\r\n:020000000000FE\r\n",
         [] {
             std::vector<BYTE> v;
             for (int i = 0; i < 32; ++i)
                 v.push_back(static_cast<BYTE>(i));
             return v;
         }()},
        // The record checksum after a short record's data is not taken as data.
        {"short record", ":03000000AABBCC CS\n:0200030011227F\n:00000001FF\n", Bytes({0xAA, 0xBB, 0xCC, 0x11, 0x22})},
        {"LF and CR LF alike", ":02000000A1B2AB\n:02000200C3D4E5\r\n", Bytes({0xA1, 0xB2, 0xC3, 0xD4})},
        // Letters past F count on (G is 16, Z 35); other characters count their own code (a is 97).
        {"letters and lower case", ":02000000GZa1FF\n", Bytes({0x23, 0x11})},
        {"end record in the middle", ":0100000011EE\n:00000001FF\n:0100010022DC\n", Bytes({0x11})},
        {"\":00\" anywhere ends the reading", ":0100000011EE\nnote :00 here\n:0100010022DC\n", Bytes({0x11})},
        {"unpaired last character", ":02000000ABC\n", Bytes({0xAB})},
        {"lines without data", "\n:0200\nshort\n", Bytes({})},
    };
    for (const auto& c : cases) {
        const std::string path = tmp / "burn.ozmi";
        burntest::WriteFile(path, c.text);
        g_QtpBurnData = {0xEE};
        ReadBurnFileData(path);
        EXPECT_EQ(c.bytes, g_QtpBurnData) << c.name;
    }
}

TEST(QtpBurnDataTest, AMissingFileIsReportedAndLeavesNoData)
{
    platform::ui::ClearJournal();
    g_QtpBurnData = {1, 2, 3};
    ReadBurnFileData("/nonexistent/dir/demo_Empty.ozmi");
    EXPECT_TRUE(g_QtpBurnData.empty());
    const std::vector<std::string> journal = platform::ui::Journal();
    ASSERT_EQ(1u, journal.size());
    EXPECT_NE(std::string::npos, journal[0].find("Can't find the file:\\n/nonexistent/dir/demo_Empty.ozmi"));
}

}  // namespace
