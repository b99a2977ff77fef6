// EnumHx351 and DllHx3Cap: results per code, what they keep of the IDE's records, the project-file search.
#include <cstring>

#include "HostFixture.h"
#include "platform/Folder.h"
#include "platform/Path.h"
#include "platform/TempFolder.h"
#include "platform/TextFile.h"
#include "platform/ui/UiScript.h"

namespace hosttest {
namespace {

// Every byte of the record is zero, so each string field is empty and each pointer null until a
// test fills it.
std::unique_ptr<HostProjectRecord> MakeProject()
{
    auto rec = std::make_unique<HostProjectRecord>();
    std::memset(rec.get(), 0, sizeof(HostProjectRecord));
    return rec;
}

// Code 2 answers 8051 with or without a record, code 100 answers 1, and every other code here
// answers 0. The last check shows that code 0xF01 sets the central object's F01 flag even with a
// null argument.
TEST_F(HostTest, CapabilityCodesAnswerAsTheIdeExpects)
{
    auto project = MakeProject();
    struct Case {
        DWORD nCode;
        void* argv;
        std::int32_t nResult;
    };
    const Case cases[] = {
        {2, project.get(), 8051}, {100, project.get(), 1},  {0x6F, project.get(), 0},
        {0xF01, nullptr, 0},      {0x6D, nullptr, 0},       {1, nullptr, 0},
        {0x6E, nullptr, 0},       {0x70, project.get(), 0}, {2, nullptr, 8051},
    };
    // Streaming the code in hex names the failing case in the message.
    for (const Case& c : cases)
        EXPECT_EQ(c.nResult, DllHx3Cap(c.nCode, c.argv)) << std::hex << c.nCode;
    EXPECT_EQ(1, g_OzmiInfo.m_bF01Flag);
}

// The driver state holds the very record the IDE passed (same address), while the chip name and
// device text are copied into the globals.
TEST_F(HostTest, CapabilityCode2KeepsTheProjectRecordAndChip)
{
    auto project = MakeProject();
    std::strcpy(project->szChipName, "HV8F2K");
    std::strcpy(project->szDeviceText, "HV8F2K-S");
    EXPECT_EQ(8051, DllHx3Cap(2, project.get()));
    EXPECT_EQ(project.get(), _gDrvState.pHostProject);
    EXPECT_EQ("HV8F2K", gstrChipName);
    EXPECT_EQ("HV8F2K-S", gstrDeviceText);
}

// The IDE is handed over first so the entry's trace reaches its window: each of the three calls
// sends " ****EnumHx351\n" once, whatever its code. After codes 0xF01 and 3 no project record is
// held, and code 2 answers 8051 even with a null record.
TEST_F(HostTest, EnumerationCodes)
{
    TestIde ide;
    ide.HandOver();
    auto project = MakeProject();
    EXPECT_EQ(0u, EnumHx351(project.get(), 0xF01));
    EXPECT_EQ(1, g_OzmiInfo.m_bF01Flag);
    EXPECT_EQ(0u, EnumHx351(project.get(), 3));
    EXPECT_EQ(nullptr, _gDrvState.pHostProject);
    EXPECT_EQ(8051u, EnumHx351(nullptr, 2));
    EXPECT_EQ(std::vector<std::string>(3, " ****EnumHx351\n"), ide.Texts());
}

// At file scope so the captureless reader planted below can count into it.
int s_nLcdReads = 0;

TEST_F(HostTest, EnumerationKeepsTheProjectAndStopsWhenSetUpFails)
{
    auto project = MakeProject();
    char szProjectFile[] = "/p/demo.hxproj";
    std::memset(project->szDriverPath, 'x', sizeof(project->szDriverPath));  // no end: read up to its size
    std::strcpy(project->szOptions, "-B9600");
    project->pszProjectFile = szProjectFile;
    std::strcpy(project->szOutputBase, "/p/out/demo");
    std::strcpy(project->szProjectPath2, "/p/other.hxproj");
    std::strcpy(project->szChipName, "HV8F2K");
    g_DialogLinks.pfnReadLcdViewSetting = [](const char*) {
        ++s_nLcdReads;
        return 0;
    };
    // Sevens differ from what "-B9600" would give, so a parse of the option string would show in
    // the baud.
    _gDrvState.OptValues = {7, 7, 7};

    EXPECT_EQ(8051u, EnumHx351(project.get(), 2));

    EXPECT_EQ(project.get(), _gDrvState.pHostProject);
    EXPECT_EQ(std::string(sizeof(project->szDriverPath), 'x'), gstrDriverPath);
    EXPECT_EQ("/p/out/demo", gstrOutputBase);
    EXPECT_EQ("/p/out/demo", gstrProjectBase);
    EXPECT_EQ("/p/", gstrProjectFolder);  // the project file's folder: set-up derives the paths first
    EXPECT_EQ("HV8F2K", gstrChipName);
    EXPECT_EQ("/p/demo.hxproj", g_OzmiInfo.m_HostPaths.strPrjName);
    EXPECT_EQ("/p/out/demo", g_OzmiInfo.m_HostPaths.strPathHx3);
    EXPECT_EQ("/p/other.hxproj", g_OzmiInfo.m_HostPaths.strPjPath);
    EXPECT_EQ(0, g_OzmiInfo.m_bMakeMode);
    // The checks below only mean something for a failed set-up, so the test stops here otherwise.
    ASSERT_EQ(1, g_OzmiInfo.m_bSetupFailed);
    // A failed set-up reads neither the project switches nor the option string.
    EXPECT_EQ(0, s_nLcdReads);
    // The 7 planted above survives although the options carry -B9600.
    EXPECT_EQ(7u, _gDrvState.OptValues.nOptBaud);
}

// A path that fills its field of the record was cut by the IDE: the set-up says so, and writes nothing
// where the cut path points.
TEST_F(HostTest, APathTheIdeCutFailsTheSetUpAndSaysSo)
{
    // Files the set-up puts under the state home land in the temporary folder.
    platform::ScopedTempFolder folder;
    ::setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    char szProjectFile[] = "/p/demo.hxproj";
    // A driver path of 259 characters fills its field whole: it is cut only when no driver is there.
    const std::size_t nDriverField = sizeof(HostProjectRecord::szDriverPath);
    const std::string longDriverFolder =
        folder / std::string(nDriverField - 1 - (folder / "").size() - std::strlen("/Halvorin.so"), 'v');
    ASSERT_TRUE(platform::CreateFolders(longDriverFolder));
    ASSERT_TRUE(platform::WriteFileBytes(longDriverFolder + "/Halvorin.so", "driver"));
    const std::string longDriver = longDriverFolder + "/Halvorin.so";
    ASSERT_EQ(nDriverField - 1, longDriver.size());
    // Swapping the folder's last 'v' for 'w' keeps the length but leaves no file behind the path.
    const std::string goneDriver = longDriverFolder.substr(0, longDriverFolder.size() - 1) + "w/Halvorin.so";
    // An output base of the field size plus 80, or of the field size minus 1, fills the field once
    // snprintf cuts it, so both count as cut. The field size minus 2 leaves room and does not
    // count. A field-filling driver path is reported only when no file is there.
    const struct {
        std::size_t nLength;
        std::string driver;
        const char* cut;  // the path the box names, or nullptr
    } cases[] = {{sizeof(HostProjectRecord::szOutputBase) + 80, folder / "Halvorin.so", "project"},
                 {sizeof(HostProjectRecord::szOutputBase) - 1, folder / "Halvorin.so", "project"},
                 {sizeof(HostProjectRecord::szOutputBase) - 2, folder / "Halvorin.so", nullptr},
                 {100, longDriver, nullptr},
                 {100, goneDriver, "driver"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nLength);
        SCOPED_TRACE(c.driver);
        ResetGlobals();
        platform::ui::ClearJournal();
        auto project = MakeProject();
        std::snprintf(project->szDriverPath, sizeof(project->szDriverPath), "%s", c.driver.c_str());
        project->pszProjectFile = szProjectFile;
        // The base is the folder plus a slash, padded with 'd' to nLength characters. The snprintf
        // below keeps at most the field size minus one of it.
        std::string base = folder / "";
        base += std::string(c.nLength - base.size(), 'd');
        std::snprintf(project->szOutputBase, sizeof(project->szOutputBase), "%s", base.c_str());

        EXPECT_EQ(8051u, EnumHx351(project.get(), 2));

        // Every case fails the set-up, whether or not a box blames a length.
        EXPECT_EQ(1, g_OzmiInfo.m_bSetupFailed);
        std::string boxes;
        // Only journal lines beginning "box " are message boxes. rfind at position 0 tests that
        // prefix.
        for (const std::string& line : platform::ui::Journal())
            if (line.rfind("box ", 0) == 0)
                boxes += line + "\n";
        EXPECT_EQ(c.cut != nullptr, boxes.find("too long for the IDE") != std::string::npos) << boxes;
        if (c.cut && std::string(c.cut) == "project") {
            EXPECT_NE(std::string::npos, boxes.find(gstrOutputBase)) << boxes;
            EXPECT_NE(std::string::npos, boxes.find("move the project")) << boxes;
            // Nothing is written at the cut output base, not even a .log file beside it.
            EXPECT_FALSE(platform::FileExists(gstrOutputBase + ".log"));
        } else if (c.cut) {
            EXPECT_NE(std::string::npos, boxes.find(gstrDriverPath)) << boxes;
            EXPECT_NE(std::string::npos, boxes.find("install the driver")) << boxes;
            // A box that blames the driver path does not mention the project.
            EXPECT_EQ(std::string::npos, boxes.find("project")) << boxes;
        }
    }
    g_OzmiInfo.m_MainLog.Close();
    ::unsetenv("XDG_STATE_HOME");
}

// Stays 0 unless one of the entries runs a dialog.
int s_nDialogs = 0;

// Codes 1 and 0x6E both answer 0 and run no dialog after a failed set-up. The paths are still
// taken from the capability record.
TEST_F(HostTest, SetupDialogsNeedASetUp)
{
    // Sized to HOST_OPTION_TEXT_MIN, the room the option string may be written into.
    char szOptions[HOST_OPTION_TEXT_MIN] = "-S3";
    char szDriver[] = "/drv/Halvorin.so";
    char szProject[] = "/p/demo_Target 1.cfg";
    HostCapRecord cap{};
    cap.pszDriverPath = szDriver;
    cap.pszOptions = szOptions;
    cap.pszProjectFile = szProject;
    g_DialogLinks.pfnRunTargetSetupDialog = [] { return ++s_nDialogs, 1; };
    g_DialogLinks.pfnRunSettingDialog = [] { return ++s_nDialogs, 1; };

    EXPECT_EQ(0, DllHx3Cap(1, &cap));
    EXPECT_EQ(0, DllHx3Cap(0x6E, &cap));

    EXPECT_EQ(0, s_nDialogs);
    // The option text is untouched, because no dialog wrote an option string back.
    EXPECT_STREQ("-S3", szOptions);
    EXPECT_EQ("/drv/Halvorin.so", gstrDriverPath);
    EXPECT_EQ("/p/demo", gstrProjectBase);  // derived from the project-side file before the set-up failed
    EXPECT_EQ("/p/demo_Target 1.cfg", g_OzmiInfo.m_HostPaths.strFncFile);
    EXPECT_EQ("/drv/Halvorin.so", g_OzmiInfo.m_HostPaths.strAppName);
    EXPECT_EQ(1, g_OzmiInfo.m_bMakeMode);  // the settings dialog sets up for burn-file making
}

// Code 0x6D looks for a .hxproj with the same stem beside pszProjectFile, then beside
// szProjectPath2. When it finds one, the project base becomes that folder plus the stem.
TEST_F(HostTest, ProjectFileSearchNamesTheProjectBase)
{
    platform::ScopedTempFolder folder;
    ASSERT_TRUE(platform::WriteTextFile(folder / "demo.hxproj", "<Project/>\n"));
    auto project = MakeProject();
    std::string missing = folder / "nothing.uvx";
    std::string beside = folder / "demo.uvx";
    char szCfg[] = "/elsewhere/x_Target 1.cfg";
    HostCapRecord cap{};
    cap.pszProjectFile = szCfg;

    // Neither path has a project file beside it: the project base stays.
    project->pszProjectFile = missing.data();
    // A marker value, so any write to the base would show.
    gstrProjectBase = "unchanged";
    EXPECT_EQ(0, DllHx3Cap(0x6D, project.get()));
    EXPECT_EQ("unchanged", gstrProjectBase);
    DllHx3Cap(0x6E, &cap);  // no project file found yet: the capability record names the base
    EXPECT_EQ(szCfg, gstrProjectBase);

    // The second path is tried when the first has none.
    std::snprintf(project->szProjectPath2, sizeof(project->szProjectPath2), "%s", (folder / "demo.cfg").c_str());
    EXPECT_EQ(0, DllHx3Cap(0x6D, project.get()));
    EXPECT_EQ(folder / "demo", gstrProjectBase);

    project->pszProjectFile = beside.data();
    // Cleared so that this call must write the base again.
    gstrProjectBase.clear();
    EXPECT_EQ(0, DllHx3Cap(0x6D, project.get()));
    EXPECT_EQ(folder / "demo", gstrProjectBase);
    EXPECT_EQ(beside, gstrProjectFolder);

    DllHx3Cap(0x6E, &cap);  // once found, the project file keeps naming the base
    EXPECT_EQ(folder / "demo", gstrProjectBase);
}

}  // namespace
}  // namespace hosttest
