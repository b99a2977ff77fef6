// The burn-file exports as a program outside the IDE calls them: the library and its data files beside
// the program, every InitOzmi form, MakeOzmi before and after a set-up, and GetChipList.
#include <gtest/gtest.h>

#include <filesystem>

#include "BurnTestSupport.h"
#include "platform/TempFolder.h"

using namespace burntest;
namespace fs = std::filesystem;

namespace {

const std::string kCaller = std::string("burn_caller") + HX_EXE_SUFFIX;

struct BurnExports : ::testing::Test {
    platform::ScopedTempFolder tmp{"hxexp"};
    std::string app;      // the calling program's folder, holding the driver and its data
    std::string project;  // a copy of the sample project

    void SetUp() override
    {
        app = tmp / "app/";
        project = tmp / "project/";
        fs::create_directories(app);
        fs::create_directories(tmp / "tmp");
        fs::create_directories(tmp / "state");
        fs::copy_file(std::string(HX_BIN_DIR) + "/" + kCaller, app + kCaller);
        fs::permissions(app + kCaller, fs::perms::owner_all);
        for (const std::string& name : {std::string("Halvorin") + HX_LIBRARY_SUFFIX, std::string("Halvorin.xml"),
                                        std::string("Halvorin.ozt"), std::string("OZ51F20_DV.bin")})
            fs::copy_file(std::string(HX_DRIVER_DIR) + "/" + name, app + name);
        fs::copy(std::string(HX_DRIVER_DIR) + "/lib", app + "lib", fs::copy_options::recursive);
        fs::copy(std::string(HX_SOURCE_DIR) + "/testdata/project", project, fs::copy_options::recursive);
    }
    std::string Run(const std::vector<std::string>& commands)
    {
        std::vector<std::string> argv{app + kCaller};
        argv.insert(argv.end(), commands.begin(), commands.end());
        std::string out;
        EXPECT_EQ(0,
                  RunProgram(argv, &out,
                             {"TMPDIR=" + tmp / "tmp", "TMP=" + tmp / "tmp", "XDG_STATE_HOME=" + tmp / "state",
                              "HALVORIN_LANGID=1033", "HALVORIN_UI_LOG=" + tmp / "ui.log"}))
            << out;
        return out;
    }
    std::vector<std::string> Block(const std::string& chip, const std::string& dll = "Halvorin")
    {
        return {"block", chip, project + "Objects/demo", project, "demo.hxproj", dll, ".\\Objects\\", "demo", "1"};
    }
};

TEST_F(BurnExports, BlockFormThenMakeOzmi)
{
    // The block's DllName does not rename the data files: they are named after the library.
    std::vector<std::string> commands{"make"};
    const std::vector<std::string> block = Block("OZ51F20", "Other");
    commands.insert(commands.end(), block.begin(), block.end());
    commands.push_back("make");
    EXPECT_EQ("make = 0 \nblock = 1\nmake = 1 IC: OZ51F20\n", Run(commands));
    EXPECT_FALSE(ReadFile(project + "Objects/demo.ozmi").empty());
    EXPECT_EQ(std::string::npos, ReadFile(tmp / "ui.log").find("box ")) << ReadFile(tmp / "ui.log");
}

// A HEX output that is there but not well-formed: one box that says what is wrong on which line, and no
// burn file.
TEST_F(BurnExports, AMalformedHexFileIsReportedOnce)
{
    std::string hex = ReadFile(project + "Objects/demo.hex");
    const size_t nSecond = hex.find('\n') + 1;
    ASSERT_LT(nSecond, hex.size());
    hex[nSecond + 9] = hex[nSecond + 9] == '0' ? '1' : '0';  // a data digit: the checksum no longer adds up
    WriteFile(project + "Objects/demo.hex", hex);
    std::vector<std::string> commands = Block("OZ51F20");
    commands.push_back("make");
    EXPECT_EQ("block = 1\nmake = 0 \n", Run(commands));
    EXPECT_FALSE(fs::exists(project + "Objects/demo.ozmi"));
    const std::string journal = ReadFile(tmp / "ui.log");
    const size_t nBox = journal.find("box ");
    ASSERT_NE(std::string::npos, nBox) << journal;
    EXPECT_EQ(std::string::npos, journal.find("box ", nBox + 1)) << journal;
    EXPECT_NE(std::string::npos, journal.find("demo.hex line 2: record checksum is wrong")) << journal;
    EXPECT_EQ(std::string::npos, journal.find("cannot be found")) << journal;
}

TEST_F(BurnExports, AFailedSetUpHandsOutNothing)
{
    std::vector<std::string> commands = Block("OZ51F99");  // no chip description in lib/Option
    commands.push_back("make");
    commands.push_back("chips");
    EXPECT_EQ("block = 0\nmake = 0 \nchips = 0 0 \n", Run(commands));
    EXPECT_NE(std::string::npos, ReadFile(tmp / "ui.log").find("box ")) << "the set-up said why";
}

// The failure outlives the call: a good block in the same load fails too, until the library is loaded again.
TEST_F(BurnExports, AFailedSetUpStaysFailedUntilTheLibraryIsLoadedAgain)
{
    std::vector<std::string> commands = Block("OZ51F99");
    const std::vector<std::string> good = Block("OZ51F20");
    commands.insert(commands.end(), good.begin(), good.end());
    commands.push_back("make");
    EXPECT_EQ("block = 0\nblock = 0\nmake = 0 \n", Run(commands));
    std::vector<std::string> again = good;
    again.push_back("make");
    EXPECT_EQ("block = 1\nmake = 1 IC: OZ51F20\n", Run(again));
}

TEST_F(BurnExports, OtherFormsAndTheChipList)
{
    EXPECT_EQ("init5 = 1\nmake = 1 IC: OZ51F20\nchips = 0 0 \n",
              Run({"init5", "OZ51F20", project + "Objects/demo", project, "Halvorin", "0", "make", "chips"}));
    fs::copy_file(std::string(HX_BIN_DIR) + "/ChipInfo.xml", app + "ChipInfo.xml");
    EXPECT_EQ(
        "init1 = 1\nchips = 1 3 OZ51F20,OZ51F40,OZ51F60\nchips = 1 6 OZ51F20,OZ51F40,OZ51F60,OZ51F20,OZ51F40,OZ51F60\n",
        Run({"init1", "OZ51F20", "chips", "chips"}));
}

TEST_F(BurnExports, UnloadInMakeModeWritesTheCompanionJob)
{
    // The project asks for the job; the library writes it only when it ran in make mode.
    WriteFile(project + "Objects/demo_.ozd", "[Project Data state]\r\nCOMPILE_WITH_MAKEOZMI = 1\r\n");
    std::vector<std::string> commands = Block("OZ51F20");
    commands.back() = "0";
    EXPECT_EQ("block = 1\n", Run(commands));
    EXPECT_FALSE(fs::exists(project + "_MakeOzmi_demo"));

    commands.back() = "1";
    EXPECT_EQ("block = 1\n", Run(commands));
    EXPECT_TRUE(fs::exists(project + "_MakeOzmi_demo/run.bat"));
    EXPECT_TRUE(fs::exists(project + "_MakeOzmi_demo/CallMivoDll.xml"));
}

}  // namespace
