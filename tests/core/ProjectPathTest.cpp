// The project path values and the IDE's project file, with paths made on Windows.
#include "SetupFixture.h"
#include "core/session/COzmiInfo.h"
#include "core/session/ProjectPaths.h"
#include "platform/Path.h"

namespace setuptest {
namespace {

// One row of the table: the project base and folder as the IDE hands them over, then the base,
// folder and project file name that DeriveProjectPaths is expected to leave behind.
struct PathCase {
    const char* projectBase;
    const char* projectFolder;
    const char* base;
    const char* folder;
    const char* fileName;
};

// Every row uses the same driver path and output base, so only the project inputs change. The
// driver and output values checked below must come out the same in every row.
TEST_F(SetupTest, ProjectPathsFromTheIdesInputs)
{
    // The project base is cut at the last '_' of its file name, and the extension goes with it.
    // For example, "C:\p\a_b_c.fnc" becomes the base "C:\p\a_b" and the file name "a_b.hxproj".
    // When the project folder is given, it is used in place of the base's own folder:
    // "/p/demo.hxproj" gives "/p/".
    const PathCase cases[] = {
        // The settings dialog's project-side file.
        {"C:\\p\\demo_Target 1.cfg", "", "C:\\p\\demo", "C:\\p\\", "demo.hxproj"},
        {"C:\\p\\a_b_c.fnc", "", "C:\\p\\a_b", "C:\\p\\", "a_b.hxproj"},
        // A '_' only in a folder name is no target part: the extension goes.
        {"C:\\my_dir\\demo.CFG", "", "C:\\my_dir\\demo", "C:\\my_dir\\", "demo.hxproj"},
        // Enumeration: the output base names the project, the IDE's project file its folder.
        {"/p/Objects/demo", "/p/demo.hxproj", "/p/Objects/demo", "/p/", "demo.hxproj"},
        {"C:\\p\\Objects\\demo", "C:\\p\\", "C:\\p\\Objects\\demo", "C:\\p\\", "demo.hxproj"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.projectBase);
        gstrDriverPath = "C:\\Hx\\Drivers\\Halvorin.dll";
        gstrOutputBase = "C:\\p\\Objects\\demo";
        gstrProjectBase = c.projectBase;
        gstrProjectFolder = c.projectFolder;
        // The driver values come from gstrDriverPath alone: its folder, the name without its
        // extension, an ".ini" beside it and an "ozmi" sub-folder.
        DeriveDriverNames();

        EXPECT_EQ(0, g_OzmiInfo.DeriveProjectPaths());

        EXPECT_EQ(c.base, gstrProjectBase);
        EXPECT_EQ(c.folder, gstrProjectFolder);
        EXPECT_EQ(c.fileName, gstrProjectFileName);
        EXPECT_EQ(std::string(c.folder) + c.fileName, gstrProjectFilePath);
        EXPECT_EQ("C:\\Hx\\Drivers", gstrDriverFolder);
        EXPECT_EQ("Halvorin", gstrDriverName);
        EXPECT_EQ("C:\\Hx\\Drivers\\Halvorin.ini", gstrDriverIni);
        EXPECT_EQ("C:\\Hx\\Drivers\\ozmi", gstrBurnFolder);
        // The output base is split at its last separator: "C:\p\Objects\demo" gives the folder
        // "C:\p\Objects\" and the name "demo".
        EXPECT_EQ("C:\\p\\Objects\\", gstrOutputFolder);
        EXPECT_EQ("demo", gstrOutputName);
    }

    // Without a driver path the derivation returns 1, and the project base stays exactly as given.
    gstrDriverPath.clear();
    gstrProjectBase = "C:\\q\\x_Target 1.cfg";
    EXPECT_EQ(1, g_OzmiInfo.DeriveProjectPaths());
    EXPECT_EQ("C:\\q\\x_Target 1.cfg", gstrProjectBase);
}

// The output directory is kept as written. The listing path is joined to the project folder when
// it is relative, and kept as is when it is an absolute path. An empty listing path gives the
// project folder itself.
TEST_F(SetupTest, ProjectFileFoldersMadeOnWindows)
{
    const std::string file = Project("paths.hxproj");
    const struct {
        const char* output;
        const char* listing;
        std::string outFolderName;
        std::string listingPath;
    } cases[] = {
        {".\\Objects\\", ".\\Listings\\", ".\\Objects\\", Project(".\\Listings\\")},
        {"D:\\build\\out\\", "C:\\work\\Listings\\", "D:\\build\\out\\", "C:\\work\\Listings\\"},
        {"/srv/out/", "/srv/list/", "/srv/out/", "/srv/list/"},
        {"", "", "", Project("")},
    };
    // The trailing slash matches Project(), so a relative listing path resolves to
    // Project(".\Listings\").
    gstrProjectFolder = m_strProject + "/";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listing);
        WriteText(file,
                  std::string("<Project><Targets><Target><TargetOption><TargetCommonOption><OutputDirectory>") +
                      c.output + "</OutputDirectory><ListingPath>" + c.listing +
                      "</ListingPath></TargetCommonOption></TargetOption></Target></Targets></Project>");
        EXPECT_EQ(0, g_OzmiInfo.ReadProjectFile(file));
        EXPECT_EQ(c.outFolderName, gstrOutFolderName);
        EXPECT_EQ(c.listingPath, gstrListingPath);
    }

    // The previous row left the listing path as Project(""). Here a truncated file returns 1 and
    // empties both values, and a missing file also returns 1.
    WriteText(file, "<Project><Targets>");
    EXPECT_EQ(1, g_OzmiInfo.ReadProjectFile(file));
    EXPECT_EQ("", gstrOutFolderName);
    EXPECT_EQ("", gstrListingPath);
    EXPECT_EQ(1, g_OzmiInfo.ReadProjectFile(Project("missing.hxproj")));
}

// Only ".." steps can take the output out of the project folder. For example,
// "C:\p\Objects\..\..\demo" climbs to "C:\demo", above "C:\p\". An output on another drive without
// ".." counts as not leaving. Case is ignored for Windows paths but not for slash paths, so
// "/p/../P/demo" leaves "/p/".
TEST(ProjectPathRules, AnOutputBaseLeavesTheProjectOnlyThroughDotDot)
{
    const struct {
        const char* output;
        const char* folder;
        bool bLeaves;
    } cases[] = {
        {"C:\\p\\Objects\\demo", "C:\\p\\", false},
        {"C:\\p\\Objects\\..\\demo", "C:\\p\\", false},
        {"C:\\p\\Objects\\..\\..\\demo", "C:\\p\\", true},
        {"C:\\p\\Objects\\..\\..\\P\\x\\demo", "c:\\p\\", false},  // Windows paths ignore case
        {"C:\\p\\..\\out\\demo", "C:\\p\\", true},
        {"D:\\build\\out\\demo", "C:\\p\\", false},    // an output folder of its own, named as it is
        {"/p/Objects/..\\..\\demo", "/p/", true},      // the IDE joined a name made on Windows
        {"/p/Objects/../../../../demo", "/p/", true},  // above the root
        {"/q/../p/Objects/demo", "/p/", false},
        {"/p/Objects/../../P/demo", "/p/", true},
        {"/p/x/../demo", "", false},  // no project folder to hold it to
        {"/p/..", "/", true},         // the folder itself is no output
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bLeaves, OutputBaseLeavesProject(c.output, c.folder)) << c.output << " in " << c.folder;
}

// An output outside the project's folder fails the set-up before the main log, the option file or
// anything else is written there.
TEST_F(SetupTest, AnOutputOutsideTheProjectFailsSetUpBeforeAnyFileIsWritten)
{
    // "run/project/Objects/..\..\demo" resolves to "run/demo". The log and the option file would
    // land in m_strRun, so their absence shows the failure came first.
    gstrOutputBase = Project("Objects/..\\..\\demo");
    EXPECT_EQ(1, g_OzmiInfo.InitSession());
    EXPECT_EQ((std::vector<std::string>{
                  BoxOf("The project's output " + gstrOutputBase + " lies outside the project folder " + Project("") +
                        ".\nThe output must lie inside the project folder: please choose the output "
                        "folder and name there.")}),
              Boxes());
    EXPECT_FALSE(platform::FileExists(m_strRun + "/demo.log"));
    EXPECT_FALSE(platform::FileExists(m_strRun + "/demo_.ozd"));

    // A ".." that comes back inside the project folder passes with no box.
    StartOver();
    gstrOutputBase = Project("Objects/../Objects/demo");
    EXPECT_EQ(0, g_OzmiInfo.InitSession());
    EXPECT_TRUE(Boxes().empty());
}

// The custom version is returned only when both switches are non-zero. Otherwise the driver's
// built-in version is returned.
TEST_F(SetupTest, DriverVersionIsTheCustomOneOnlyWhenBothSwitchesAreOn)
{
    const struct {
        BYTE bEnable;
        BYTE bVersionChange;
        const char* version;
    } cases[] = {{0, 0, "1.05.07.82.R"}, {1, 0, "1.05.07.82.R"}, {0, 1, "1.05.07.82.R"}, {1, 1, "7.7"}};
    for (const auto& c : cases) {
        g_OzmiInfo.m_Custom.bEnable = c.bEnable;
        g_OzmiInfo.m_Custom.bVersionChange = c.bVersionChange;
        g_OzmiInfo.m_Custom.strVersion = "7.7";
        EXPECT_EQ(c.version, g_OzmiInfo.GetDriverVersion());
    }
}

}  // namespace
}  // namespace setuptest
