// The companion job folder: what a refresh writes and copies, when a call finds it up to date, the
// names that must survive the job file and the batch file, and the driver's own job folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "BurnTestSession.h"
#include "BurnTestSupport.h"
#include "common/XmlDocument.h"
#include "platform/Path.h"

using namespace burntest;
namespace fs = std::filesystem;

namespace {

// The file names of the companion program and of the driver library on this platform.
const std::string kProgram = std::string("CallMivoDll") + HX_EXE_SUFFIX;
// The copied library keeps the platform suffix, while the job file's DllName holds the bare name
// (see WritesTheJobFolder).
const std::string kLibrary = std::string("Halvorin") + HX_LIBRARY_SUFFIX;

// Every test starts with a session for the OZ51F20, a private driver copy whose appCheck says
// version 5, an empty project folder, the make-with-companion setting on, and job paths for
// demo.hxproj.
struct CompanionJob : BurnTest {
    std::string driver;
    std::string project;

    void SetUp() override
    {
        BurnTest::SetUp();
        NewSession("OZ51F20");
        driver = CopyDriverFolder();
        // The refresh compares this version: an equal one keeps the job, and a newer one (6)
        // rewrites it, as RefreshesOnlyWhatChanged checks.
        WriteFile(driver + "/appCheck", "Current Version = 5\r\n");
        // The trailing slash matters because Job() appends "_MakeOzmi_demo" directly. With this
        // project folder, run.bat lands in ".../project/_MakeOzmi_demo/run.bat".
        project = Tmp("project/");
        fs::create_directories(project);
        session->m_Settings.bCompileWithMakeOzmi = 1;
        // The fields in order are the project file name, the project folder, the output name and
        // the output folder. The job folder takes its name from the project file name without
        // ".hxproj".
        session->m_JobPaths = {"demo.hxproj", project, "demo", ".\\Objects\\"};
    }
    std::string Job(const std::string& name = "") const
    {
        return project + "_MakeOzmi_demo" + (name.empty() ? "" : "/" + name);
    }
    // Returns the maker's result: eJobWritten, eJobUpToDate, eJobNotAllowed or eJobFolderFailed.
    int Write() { return session->m_BurnFileMaker.WriteCompanionJob(); }
    std::string JobValue(const char* element)
    {
        CXmlDocument doc;
        // A failed load is reported by the EXPECT, but the method still returns whatever text it
        // reads.
        EXPECT_EQ(0, doc.Load(Job("CallMivoDll.xml")));
        doc.m_Path.Add(element);
        std::string text;
        doc.ReadNodeText(text);
        return text;
    }
};

TEST_F(CompanionJob, WritesTheJobFolder)
{
    ASSERT_EQ(CBurnFileMaker::eJobWritten, Write());
    // The batch path is relative to the project folder and uses backslashes.
    EXPECT_EQ(".\\_MakeOzmi_demo\\run.bat", session->m_BurnFileMaker.m_strBatchPath);
    // %~dp0 expands to the batch file's own folder, so run.bat starts the program copy that sits
    // beside it.
    EXPECT_EQ("\"%~dp0" + kProgram + "\"\r\n", ReadFile(Job("run.bat")));
    EXPECT_EQ("<?xml version=\"1.0\"  encoding=\"UTF-8\"?>\r\n"
              "<CallMivoDll>\r\n"
              "\t<ProjectFileName>demo.hxproj</ProjectFileName>\r\n"
              "\t<ChipName>OZ51F20</ChipName>\r\n"
              "\t<DllName>Halvorin</DllName>\r\n"
              "\t<OutFileName>demo</OutFileName>\r\n"
              "\t<OutFolderName>.\\Objects\\</OutFolderName>\r\n"
              "\t<DllFolderPath>" +
                  platform::ToSystemPath(driver + "/") +
                  "</DllFolderPath>\r\n"
                  "</CallMivoDll>\r\n",
              ReadFile(Job("CallMivoDll.xml")));
    // Each listed file must be a byte-for-byte copy of the driver's.
    for (const std::string& name :
         {kProgram, std::string("Halvorin.xml"), kLibrary, std::string("Halvorin.ozt"), std::string("appCheck"),
          std::string("OZ51F20_DV.bin"), std::string("lib/Option/OZ51F20.ozd")})
        EXPECT_EQ(ReadFile(driver + "/" + name), ReadFile(Job(name))) << name;
    EXPECT_FALSE(ReadFile(Job(kProgram)).empty());
    EXPECT_TRUE(HaveProgram(Job(kProgram))) << "the program copy stays runnable";
    // Only the chip's own option file is copied into lib/Option.
    EXPECT_EQ((std::vector<std::string>{"OZ51F20.ozd"}), [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Job("lib/Option")))
            names.push_back(e.path().filename().string());
        return names;
    }());
}

TEST_F(CompanionJob, RefreshesOnlyWhatChanged)
{
    ASSERT_EQ(CBurnFileMaker::eJobWritten, Write());
    WriteFile(Job("Halvorin.ozt"), "edited");  // a refresh would restore it
    // The edited file surviving shows that an up-to-date call copies nothing.
    EXPECT_EQ(CBurnFileMaker::eJobUpToDate, Write());
    EXPECT_EQ("edited", ReadFile(Job("Halvorin.ozt")));
    WriteFile(driver + "/appCheck", "Current Version = 5\r\n");  // equal versions count as up to date
    EXPECT_EQ(CBurnFileMaker::eJobUpToDate, Write());

    const std::string otherDriver = Tmp("driver2");
    fs::copy(driver, otherDriver, fs::copy_options::recursive);
    // Each change must make the next Write rewrite the job. When `element` is set, that XML
    // element must then hold `value`.
    const struct {
        const char* what;
        std::function<void()> change;
        const char* element;  // the job value that must follow, or nullptr
        std::string value;
    } cases[] = {
        {"newer appCheck", [&] { WriteFile(driver + "/appCheck", "Current Version = 6\r\n"); }, nullptr, ""},
        {"another chip", [&] { session->m_strChipName = "OZ51F40"; }, "ChipName", "OZ51F40"},
        {"another output name", [&] { session->m_JobPaths.strOutputName = "demo2"; }, "OutFileName", "demo2"},
        {"another driver folder", [&] { session->m_strDriverFolder = otherDriver; }, "DllFolderPath",
         platform::ToSystemPath(otherDriver + "/")},
        {"job file deleted", [&] { fs::remove(Job("CallMivoDll.xml")); }, nullptr, ""},
        {"chip description deleted", [&] { fs::remove(Job("lib/Option/OZ51F40.ozd")); }, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Markers set before each change: a rewrite must restore Halvorin.ozt and remove
        // stale.ozd.
        WriteFile(Job("Halvorin.ozt"), "edited");
        WriteFile(Job("lib/Option/stale.ozd"), "stale");
        c.change();
        EXPECT_EQ(CBurnFileMaker::eJobWritten, Write());
        EXPECT_EQ(ReadFile(driver + "/Halvorin.ozt"), ReadFile(Job("Halvorin.ozt")));
        EXPECT_FALSE(fs::exists(Job("lib/Option/stale.ozd"))) << "lib/Option is emptied first";
        if (c.element) {
            EXPECT_EQ(c.value, JobValue(c.element));
        }
        // A second Write right after the rewrite must find the new state up to date.
        EXPECT_EQ(CBurnFileMaker::eJobUpToDate, Write());
    }
    // The chip change to the OZ51F40 persists across cases, so the deletion case restores this
    // file, and it must still exist at the end.
    EXPECT_TRUE(fs::exists(Job("lib/Option/OZ51F40.ozd")));
}

TEST_F(CompanionJob, NamesSurviveTheJobAndBatchFiles)
{
    // '&' and '<' are legal in file names ('<' not on Windows); '%' would be expanded by the command
    // interpreter, and the OEM code page it reads the batch file in lacks most letters outside ASCII.
#ifdef _WIN32
    const std::string name = "a&b%c'd na\u00efve \u4e2d";
#else
    const std::string name = "a&b%c<d> na\u00efve \u4e2d";
#endif
    session->m_JobPaths.strProjectFileName = name + ".hxproj";
    ASSERT_EQ(CBurnFileMaker::eJobWritten, Write());
    // The folder name is the project file name with ".hxproj" dropped.
    const std::string job = project + "_MakeOzmi_" + name;
    EXPECT_TRUE(platform::IsDirectory(job)) << "the job folder has the project's own name";
    EXPECT_EQ("\"%~dp0" + kProgram + "\"\r\n", ReadFile(job + "/run.bat"));
    ASSERT_TRUE(HaveProgram("/usr/bin/xmllint")) << "xmllint is missing (Debian package libxml2-utils)";
    // xmllint exits 0 only when the file parses, which shows that '&' and '<' were escaped.
    EXPECT_EQ(0, RunProgram({"xmllint", "--noout", job + "/CallMivoDll.xml"}));
    CXmlDocument doc;
    ASSERT_EQ(0, doc.Load(job + "/CallMivoDll.xml"));
    doc.m_Path.Add("ProjectFileName");
    std::string text;
    doc.ReadNodeText(text);
    EXPECT_EQ(name + ".hxproj", text);
    EXPECT_EQ(CBurnFileMaker::eJobUpToDate, Write());

    // A project file name without extension names the folder whole.
    session->m_JobPaths.strProjectFileName = "plain";
    ASSERT_EQ(CBurnFileMaker::eJobWritten, Write());
    EXPECT_TRUE(fs::is_directory(project + "_MakeOzmi_plain"));
}

TEST_F(CompanionJob, NotAllowedMissingFolderAndTheDriversOwnJob)
{
    session->m_Settings.bCompileWithMakeOzmi = 0;
    // When not allowed, no batch path is set and no job folder is made.
    EXPECT_EQ(CBurnFileMaker::eJobNotAllowed, Write());
    EXPECT_EQ("", session->m_BurnFileMaker.m_strBatchPath);
    EXPECT_FALSE(fs::exists(Job()));
    session->m_Settings.bCompileWithMakeOzmi = 1;

    session->m_JobPaths.strProjectFolder = Tmp("missing/");
    // A project folder that does not exist gives eJobFolderFailed rather than creating it.
    EXPECT_EQ(CBurnFileMaker::eJobFolderFailed, Write());
    session->m_JobPaths.strProjectFolder = project;

    // The companion's driver copy runs from the job folder in make mode: its unload must leave the
    // folder as it is.
    ASSERT_EQ(CBurnFileMaker::eJobWritten, Write());
    // The snapshot is keyed by native path so that the maps from before and after compare entry by
    // entry.
    std::map<std::string, std::string> before;
    for (const auto& e : fs::recursive_directory_iterator(Job()))
        if (e.is_regular_file())
            before[platform::ToNativePath(e.path().string())] = ReadFile(e.path().string());
    session->m_strDriverFolder = Job();
    // The driver folder is now the job folder itself, and the project folder is its parent, so the
    // job would be written onto its own source.
    session->m_JobPaths.strProjectFolder = Job("../");
    // With the driver folder equal to the job folder, appCheck is compared with itself, so the
    // lower version still counts as equal.
    WriteFile(Job("appCheck"), "Current Version = 1\r\n");
    before[Job("appCheck")] = ReadFile(Job("appCheck"));
    EXPECT_EQ(CBurnFileMaker::eJobUpToDate, Write());
    std::map<std::string, std::string> after;
    for (const auto& e : fs::recursive_directory_iterator(Job()))
        if (e.is_regular_file())
            after[platform::ToNativePath(e.path().string())] = ReadFile(e.path().string());
    // The unchanged maps show that nothing was rewritten, copied or removed, lib/Option included,
    // which a rewrite would empty.
    EXPECT_EQ(before, after);
}

}  // namespace
