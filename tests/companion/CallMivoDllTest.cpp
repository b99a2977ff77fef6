// The companion program's run against a fake driver: the job it reads, when it fetches the chip files
// and asks for the driver folder, the version checks, the InitOzmi block it fills, and the values it
// refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "BurnTestSupport.h"
#include "ShowMessageCases.h"
#include "companion/CallMivoDllApp.h"
#include "companion/DlgShowMessage.h"
#include "platform/SystemInfo.h"
#include "platform/TempFolder.h"
#include "platform/ui/UiScript.h"

using namespace burntest;
namespace fs = std::filesystem;

namespace {

// Stands in for the driver library: it records every InitOzmi block by value and answers both
// calls with results a test can set.
struct FakeDriver : IDriverExports {
    int nInitResult = 1;
    int nMakeResult = 1;
    std::string strText = "IC: OZ51F20\n\nChecksum: 1234 (OZ51F20)";
    std::vector<InitOzmiBlock> blocks;
    int nMakeCalls = 0;

    int InitOzmi(const InitOzmiBlock* pBlock) override
    {
        blocks.push_back(*pBlock);
        return nInitResult;
    }
    int MakeOzmi(char* pszText) override
    {
        ++nMakeCalls;
        // The text is copied unchecked, so it must fit the buffer the program passes in.
        std::strcpy(pszText, strText.c_str());
        return nMakeResult;
    }
};

// Builds the job file the program reads, with CRLF line ends; the defaults describe a good job
// whose output goes to .\Objects\demo.
std::string JobFile(const std::string& chip, const std::string& driverFolder,
                    const std::string& outFolder = ".\\Objects\\", const std::string& dll = "Halvorin",
                    const std::string& outFile = "demo")
{
    return "<?xml version=\"1.0\"  encoding=\"UTF-8\"?>\r\n<CallMivoDll>\r\n"
           "\t<ProjectFileName>demo.hxproj</ProjectFileName>\r\n\t<ChipName>" +
        chip +
        "</ChipName>\r\n"
        "\t<DllName>" +
        dll + "</DllName>\r\n\t<OutFileName>" + outFile +
        "</OutFileName>\r\n"
        "\t<OutFolderName>" +
        outFolder + "</OutFolderName>\r\n\t<DllFolderPath>" + driverFolder + "</DllFolderPath>\r\n</CallMivoDll>\r\n";
}

struct Companion : ::testing::Test {
    platform::ScopedTempFolder tmp{"hxcmd"};
    std::string job;     // the program's folder
    std::string driver;  // the driver folder the job names
    FakeDriver fake;

    void SetUp() override
    {
        // The job folder sits inside the project folder, which is why the block's ProjectFolder
        // comes back as the job folder plus "../".
        job = tmp / "project/_MakeOzmi_demo/";
        driver = tmp / "driver/";
        fs::create_directories(job);
        fs::create_directories(driver + "lib/Option");
        fs::copy_file(std::string(HX_DRIVER_DIR) + "/Halvorin.ozt", job + "Halvorin.ozt");
        // This chip description names the vector image by its [FILE_ID], which is how
        // OZ51F20_DV.bin gets fetched beside it.
        fs::copy_file(std::string(HX_DRIVER_DIR) + "/lib/Option/OZ51F20.ozd", driver + "lib/Option/OZ51F20.ozd");
        WriteFile(driver + "OZ51F20_DV.bin", "vector image");
        // Both version files say 5, which counts as up to date; the version cases below rewrite
        // only the driver folder's copy.
        WriteFile(driver + "appCheck", "Current Version = 5\r\n");
        WriteFile(job + "appCheck", "Current Version = 5\r\n");
        WriteFile(job + "CallMivoDll.xml", JobFile("OZ51F20", driver));
        // English is forced so that the box texts the tests look for match; TearDown clears the
        // override.
        platform::SetLanguageOverride(1033);
        platform::ui::ClearScript();
        platform::ui::ClearJournal();
    }
    void TearDown() override { platform::SetLanguageOverride(0); }
    // Runs the program; the journal lines it left.
    std::vector<std::string> Run(const std::string& script = "")
    {
        platform::ui::ClearJournal();
        platform::ui::SetScript(script);
        CCallMivoDllApp app(fake);
        app.m_strExeFolder = job;
        // InitInstance returns false on every path tested here, so the program ends after its one
        // run.
        EXPECT_FALSE(app.InitInstance());
        made = app.BurnFileMade();
        shown = app.m_strShownText;
        return platform::ui::Journal();
    }
    static bool Has(const std::vector<std::string>& journal, const std::string& part)
    {
        for (const auto& line : journal)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    bool made = false;
    std::string shown;
};

TEST_F(Companion, WithItsOwnChipFilesItMakesTheBurnFileAtOnce)
{
    fs::create_directories(job + "lib/Option");
    WriteFile(job + "lib/Option/OZ51F20.ozd", "own copy");
    // With the driver folder gone, a successful run shows that the program's own lib copy is all
    // it needs.
    fs::remove_all(driver);  // whatever the driver folder holds
    const auto journal = Run();
    EXPECT_FALSE(Has(journal, "dialog 129")) << "no question";
    EXPECT_FALSE(Has(journal, "box "));
    EXPECT_TRUE(Has(journal, "dialog 130 open"));
    EXPECT_TRUE(made);
    // The driver's \n line ends reach the result window as \r\n.
    EXPECT_EQ("IC: OZ51F20\r\n\r\nChecksum: 1234 (OZ51F20)", shown);
    EXPECT_FALSE(fs::exists(job + "OZ51F20_DV.bin")) << "nothing copied";

    ASSERT_EQ(1u, fake.blocks.size());
    const InitOzmiBlock& b = fake.blocks[0];
    EXPECT_STREQ("OZ51F20", b.ChipName);
    // OutputBase joins the project folder, the output folder with its backslashes turned into
    // slashes and its leading . kept, and the output name.
    EXPECT_EQ(tmp / "project/./Objects/demo", std::string(b.OutputBase));
    EXPECT_EQ(job + "../", std::string(b.ProjectFolder));
    EXPECT_STREQ("demo.hxproj", b.ProjectFileName);
    EXPECT_STREQ("Halvorin", b.DllName);
    EXPECT_STREQ(".\\Objects\\", b.OutFolderName);
    EXPECT_STREQ("demo", b.OutFileName);
    EXPECT_EQ(1, b.byMakeMode);
}

TEST_F(Companion, FetchesTheChipFilesFromTheDriverFolder)
{
    Run();
    EXPECT_TRUE(made);
    EXPECT_EQ(ReadFile(driver + "lib/Option/OZ51F20.ozd"), ReadFile(job + "lib/Option/OZ51F20.ozd"));
    EXPECT_EQ("vector image", ReadFile(job + "OZ51F20_DV.bin")) << "named by the description's [FILE_ID]";

    // The versions: equal is up to date (above); an older driver folder or none at all stops the job.
    const struct {
        const char* what;
        const char* appCheck;  // nullptr: no version file in the driver folder
        const char* box;
    } cases[] = {
        {"older driver folder", "Current Version = 4\r\n",
         "The driver in the driver folder is older than this program.\\nThe chip files are not ready"},
        {"no version file", nullptr, "The version file appCheck is missing from the driver folder."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the job's lib folder makes each case fetch the chip files again, and appCheck
        // is rewritten only when the case has one.
        fs::remove_all(job + "lib");
        fs::remove(driver + "appCheck");
        if (c.appCheck)
            WriteFile(driver + "appCheck", c.appCheck);
        fake.blocks.clear();
        const auto journal = Run();
        EXPECT_TRUE(Has(journal, c.box));
        EXPECT_TRUE(fake.blocks.empty());
        EXPECT_FALSE(fs::exists(job + "lib/Option/OZ51F20.ozd"));
    }

    // A chip description that cannot be read.
    WriteFile(driver + "appCheck", "Current Version = 5\r\n");
    // OZ51F40 has no description in the driver's lib/Option, so reading it fails before the driver
    // is called.
    WriteFile(job + "CallMivoDll.xml", JobFile("OZ51F40", driver));
    const auto journal = Run();
    EXPECT_TRUE(Has(journal, "Failed to read the chip description file.\\nThe chip files are not ready"));
    EXPECT_TRUE(fake.blocks.empty());
}

TEST_F(Companion, AsksForAMissingDriverFolder)
{
    // Naming a driver folder that does not exist makes the program ask for one in dialog 129.
    WriteFile(job + "CallMivoDll.xml", JobFile("OZ51F20", tmp / "gone/"));
    auto journal = Run("cancel");
    EXPECT_TRUE(Has(journal, "dialog 129 open \"Dialog\""));
    EXPECT_FALSE(Has(journal, "box ")) << "a cancelled question ends the program quietly";
    EXPECT_TRUE(fake.blocks.empty());

    // A folder that does not exist keeps the question open.
    journal = Run("type 1000 " + tmp / "gone" + "; ok; cancel");
    EXPECT_TRUE(fake.blocks.empty());

    // Typing the real driver folder into control 1000 and pressing OK fetches the chip files and
    // calls InitOzmi once.
    journal = Run("type 1000 " + driver + "; ok");
    EXPECT_EQ(1u, fake.blocks.size());
    EXPECT_TRUE(fs::exists(job + "lib/Option/OZ51F20.ozd"));

    fs::remove_all(job + "lib");
    // Control 1001 opens the folder browser, dialog 32528, whose control 100 takes the path; the
    // count reaches 2 because fake keeps the block from the previous run.
    journal = Run("click 1001; type 100 " + driver + "; ok; ok");
    EXPECT_TRUE(Has(journal, "dialog 32528 open \"Please select a folder for storing received files :\""));
    EXPECT_EQ(2u, fake.blocks.size());
}

TEST_F(Companion, DriverResults)
{
    fake.nMakeResult = 0;
    auto journal = Run();
    EXPECT_EQ(1, fake.nMakeCalls);
    EXPECT_FALSE(made);
    // A failed MakeOzmi opens no result window 130.
    EXPECT_FALSE(Has(journal, "dialog 130"));

    fake.nInitResult = 0;
    journal = Run();
    EXPECT_EQ(1, fake.nMakeCalls) << "no MakeOzmi after a failed set-up";
    EXPECT_FALSE(made);
}

TEST_F(Companion, RefusesValuesThatWouldLeaveItsFolders)
{
    const struct {
        const char* what;
        std::string jobFile;
    } cases[] = {
        {"chip with a folder", JobFile("../../x", driver)},
        {"chip too long", JobFile(std::string(20, 'C'), driver)},
        {"driver name with a folder", JobFile("OZ51F20", driver, ".\\Objects\\", "../Halvorin")},
        {"output name ..", JobFile("OZ51F20", driver, ".\\Objects\\", "Halvorin", "..")},
        {"output folder climbing out", JobFile("OZ51F20", driver, "..\\..\\elsewhere\\")},
        {"absolute output folder", JobFile("OZ51F20", driver, "/etc/")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case rewrites the job file with one bad value, which the program must reject with a
        // box naming the file before any InitOzmi call.
        WriteFile(job + "CallMivoDll.xml", c.jobFile);
        const auto journal = Run();
        EXPECT_TRUE(Has(journal, "CallMivoDll.xml: the "));
        EXPECT_TRUE(fake.blocks.empty());
    }
}

}  // namespace

// The result window shows the text read-only and puts itself on top once its timer has fired.
TEST(ShowMessage, ShowsTheResultReadOnlyAndGoesOnTop)
{
    DlgShowMessage dlg;
    dlg.m_strMessage = companiontest::kResultText;
    ASSERT_TRUE(platform::ui::SetScript(""));
    // Script calls run inside the open dialog between steps: here the text must match and refuse
    // typing, and the window is not yet on top.
    platform::ui::AppendScriptCall([](platform::ui::Dialog& d) {
        EXPECT_EQ(d.GetDlgItemText(DlgShowMessage::IDC_TEXT), companiontest::kResultText);
        EXPECT_FALSE(d.Type(DlgShowMessage::IDC_TEXT, "x"));
        EXPECT_FALSE(d.IsTopmost());
    });
    // The wait step lets the dialog's timer fire, after which the window must be topmost.
    ASSERT_TRUE(platform::ui::AppendScript(companiontest::kResultWait));
    platform::ui::AppendScriptCall([](platform::ui::Dialog& d) { EXPECT_TRUE(d.IsTopmost()); });
    ASSERT_TRUE(platform::ui::AppendScript("ok"));
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // Every scripted step, calls included, must have been used by the time the dialog closes.
    EXPECT_EQ(platform::ui::PendingSteps(), 0u);
}
