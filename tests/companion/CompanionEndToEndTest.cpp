// End to end: the driver, set up for the sample project in make mode, writes the companion's job folder;
// the companion program started in that folder loads the driver copy beside it and makes the burn file;
// the job folder is the same afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "BurnTestSupport.h"
#include "SetupFixture.h"
#include "core/session/COzmiInfo.h"
#include "flash/BurnFileFormat.h"
#include "flash/BurnFileMaker.h"

using namespace burntest;
namespace fs = std::filesystem;

namespace {

std::map<std::string, std::string> FolderContents(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            files[fs::relative(e.path(), folder).generic_string()] = ReadFile(e.path().string());
    return files;
}

struct CompanionRun : setuptest::SetupTest { };

TEST_F(CompanionRun, TheJobFolderMakesTheBurnFile)
{
    g_OzmiInfo.m_bMakeMode = 1;
    ASSERT_EQ(0, g_OzmiInfo.InitSession()) << "set-up of the sample project";
    ASSERT_EQ(CBurnFileMaker::eJobWritten, g_OzmiInfo.m_BurnFileMaker.WriteCompanionJob());
    const std::string job = Project("_MakeOzmi_demo");
    const auto before = FolderContents(job);
    ASSERT_TRUE(before.count(kCompanionProgramFile) &&
                before.count(std::string("Halvorin") + kDriverLibraryExtension) &&
                before.count("lib/Option/OZ51F20.ozd"));
    EXPECT_EQ(".\\_MakeOzmi_demo\\run.bat", g_OzmiInfo.m_BurnFileMaker.m_strBatchPath);

    std::string out;
    const int status = RunProgram({job + "/" + kCompanionProgramFile}, &out,
                                  {"HALVORIN_LANGID=1033", "HALVORIN_UI_LOG=" + m_strRun + "/ui.log",
                                   "TMPDIR=" + m_strRun + "/tmp", "XDG_STATE_HOME=" + m_strRun + "/state"});
    EXPECT_EQ(0, status) << out << ReadFile(m_strRun + "/ui.log");
    std::erase(out, '\r');  // a Windows console program's text lines end in CR LF
    EXPECT_EQ(0u, out.rfind("IC: OZ51F20\n\n", 0)) << out;
    const std::string burnFile = fs::path(Project("Objects/demo.ozmi")).make_preferred().string();
    EXPECT_TRUE(out.ends_with("\nburn file: " + burnFile + "\n")) << out;
    EXPECT_EQ(std::string::npos, ReadFile(m_strRun + "/ui.log").find("box ")) << ReadFile(m_strRun + "/ui.log");

    // The burn file beside the project's HEX output: its program is the HEX file's, its chip the job's.
    const std::string burn = ReadFile(Project("Objects/demo.ozmi"));
    ASSERT_FALSE(burn.empty());
    const BurnFileParts parts = SplitBurnFile(burn, (0x4004 + 15) / 16);
    ASSERT_GE(parts.info.size(), 3u);
    EXPECT_EQ((std::vector<BYTE>{0x7A, 0x10, 0x20}), std::vector<BYTE>(parts.info.begin(), parts.info.begin() + 3));
    EXPECT_EQ("v1.05.07.82.R0", std::string(reinterpret_cast<const char*>(&parts.trailer[4]), 14));
    ASSERT_TRUE(HaveProgram("/usr/bin/srec_cat")) << "srec_cat is missing (Debian package srecord)";
    WriteFile(m_strRun + "/data.hex", parts.dataHex);
    const std::string image = SrecImage(m_strRun + "/data.hex", 0x4000);
    std::string expected = SrecImage(Project("Objects/demo.hex"), 0x4000);
    ASSERT_EQ(0x4000u, expected.size());
    expected.replace(0x7B, 5, std::string(5, '\x32'));
    EXPECT_EQ(expected, image);

    EXPECT_EQ(before, FolderContents(job)) << "the companion's driver copy leaves its job folder as it was";
    EXPECT_EQ(CBurnFileMaker::eJobUpToDate, g_OzmiInfo.m_BurnFileMaker.WriteCompanionJob());
}

#ifndef _WIN32
// The job folder's copies of the driver and of the companion carry no debug information: it stays in
// the build's .debug folder, where debuggers find it by the name the files keep.
TEST_F(CompanionRun, TheJobFolderCopiesCarryNoDebugInformation)
{
    g_OzmiInfo.m_bMakeMode = 1;
    ASSERT_EQ(0, g_OzmiInfo.InitSession()) << "set-up of the sample project";
    ASSERT_EQ(CBurnFileMaker::eJobWritten, g_OzmiInfo.m_BurnFileMaker.WriteCompanionJob());
    ASSERT_TRUE(HaveProgram("/usr/bin/readelf")) << "readelf is missing (Debian package binutils)";
    for (const std::string& file :
         {std::string("Halvorin") + kDriverLibraryExtension, std::string(kCompanionProgramFile)}) {
        SCOPED_TRACE(file);
        std::string sections;
        ASSERT_EQ(0, RunProgram({"/usr/bin/readelf", "-S", "-W", Project("_MakeOzmi_demo/") + file}, &sections));
        EXPECT_EQ(std::string::npos, sections.find(".debug_")) << sections;
        EXPECT_NE(std::string::npos, sections.find(".gnu_debuglink")) << sections;
    }
}

// On Linux nobody sees the boxes: the companion tells them on standard error, says when it made no burn
// file, and takes no argument but --help, which only explains it.
TEST_F(CompanionRun, TheCommandLineAndTheBoxesOnLinux)
{
    g_OzmiInfo.m_bMakeMode = 1;
    ASSERT_EQ(0, g_OzmiInfo.InitSession()) << "set-up of the sample project";
    ASSERT_EQ(CBurnFileMaker::eJobWritten, g_OzmiInfo.m_BurnFileMaker.WriteCompanionJob());
    const std::string program = Project("_MakeOzmi_demo/") + kCompanionProgramFile;
    const std::string burn = Project("Objects/demo.ozmi");
    const std::string err = m_strRun + "/stderr";
    auto run = [&](const std::vector<std::string>& args, std::string& out) {
        std::vector<std::string> argv = {"/bin/sh", "-c", "\"$0\" \"$@\" 2>\"$ERR\"", program};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv, &out,
                          {"ERR=" + err, "HALVORIN_LANGID=1033", "TMPDIR=" + m_strRun + "/tmp",
                           "XDG_STATE_HOME=" + m_strRun + "/state", "HALVORIN_UI_LOG="});
    };
    std::string out;
    fs::remove(burn);
    EXPECT_EQ(0, run({"--help"}, out));
    EXPECT_EQ(0u, out.rfind("usage: CallMivoDll [--help]\n", 0)) << out;
    EXPECT_NE(std::string::npos, out.find("\nExit status:")) << out;
    EXPECT_EQ(2, run({"--frob"}, out));
    EXPECT_EQ("", out);
    EXPECT_EQ("CallMivoDll: unexpected argument: --frob\nusage: CallMivoDll [--help]\n", ReadFile(err));
    EXPECT_FALSE(fs::exists(burn)) << "neither made a burn file";

    fs::rename(Project("Objects/demo.hex"), Project("Objects/demo.hex.away"));
    EXPECT_EQ(1, run({}, out));
    EXPECT_EQ("", out);
    EXPECT_EQ("box: \"Halvorin\" \"The HEX file cannot be found. Please build the project first.\\n" +
                  Project("./Objects/demo.hex") + " open failed !\" -> ok\n" + "CallMivoDll: no burn file was made\n",
              ReadFile(err));
    fs::rename(Project("Objects/demo.hex.away"), Project("Objects/demo.hex"));
    EXPECT_EQ(0, run({}, out));
    EXPECT_TRUE(out.ends_with("\nburn file: " + burn + "\n")) << out;
    EXPECT_EQ("", ReadFile(err));

    // Without its chip files and with the job's driver folder gone it asks for the folder; the question
    // ends unanswered, and says so as the boxes do.
    const std::string job = Project("_MakeOzmi_demo/");
    fs::remove_all(job + "lib");
    std::string jobFile = ReadFile(job + "CallMivoDll.xml");
    const std::size_t from = jobFile.find("<DllFolderPath>") + std::strlen("<DllFolderPath>");
    jobFile.replace(from, jobFile.find("</DllFolderPath>") - from, m_strRun + "/gone/");
    WriteFile(job + "CallMivoDll.xml", jobFile);
    EXPECT_EQ(1, run({}, out));
    EXPECT_EQ("", out);
    EXPECT_EQ("question: \"Dialog\" \"The driver folder cannot be found. Please choose the folder of the Halvorin "
              "driver.\" -> cancel\nCallMivoDll: no burn file was made\n",
              ReadFile(err));

    // A UI script step that nothing took is told once, as hxhost tells it.
    EXPECT_EQ(1,
              RunProgram({"/bin/sh", "-c", "\"$0\" 2>\"$ERR\"", program}, &out,
                         {"ERR=" + err, "HALVORIN_LANGID=1033", "TMPDIR=" + m_strRun + "/tmp",
                          "XDG_STATE_HOME=" + m_strRun + "/state", "HALVORIN_UI_LOG=", "HALVORIN_UI_SCRIPT=box yes"}));
    EXPECT_EQ("script: failed: step 1 \"box yes\": no message box is open, dialog 129 is\nquestion: \"Dialog\" "
              "\"The driver folder cannot be found. Please choose the folder of the Halvorin driver.\" -> cancel\n"
              "CallMivoDll: no burn file was made\n",
              ReadFile(err));

    // A copy outside any job folder (beside a driver) has no job file: its question says which file it
    // looked for, and in which folder.
    const std::string alone = m_strRun + "/alone/";
    fs::create_directories(alone);
    for (const std::string& file :
         {std::string(kCompanionProgramFile), std::string("Halvorin") + kDriverLibraryExtension})
        fs::copy_file(job + file, alone + file);
    std::vector<std::string> argv = {"/bin/sh", "-c", "\"$0\" 2>\"$ERR\"", alone + kCompanionProgramFile};
    EXPECT_EQ(1,
              RunProgram(argv, &out,
                         {"ERR=" + err, "HALVORIN_LANGID=1033", "TMPDIR=" + m_strRun + "/tmp",
                          "XDG_STATE_HOME=" + m_strRun + "/state", "HALVORIN_UI_LOG="}));
    EXPECT_EQ("question: \"Dialog\" \"There is no job file CallMivoDll.xml in " + alone +
                  ", so the driver folder it names is unknown. Please choose the driver's folder, or run the "
                  "CallMivoDll of a job folder the driver wrote.\" -> cancel\nCallMivoDll: no burn file was made\n",
              ReadFile(err));
}
#endif

}  // namespace
