// Set-up of the central object against the fixture driver folder and the sample project.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "SetupFixture.h"
#include "TestEnv.h"
#include "chipdb/IcInfo.h"
#include "common/FileUtil.h"
#include "core/session/COzmiInfo.h"
#include "core/session/DriverState.h"
#include "core/session/ProjectPaths.h"
#include "core/target/RunControl.h"
#include "ice/SimBoardProcess.h"
#include "platform/Clock.h"
#include "platform/FileFault.h"
#include "platform/Format.h"
#include "platform/Path.h"
#include "platform/ui/UiScript.h"

namespace setuptest {
namespace {

namespace fs = std::filesystem;

constexpr char kFileError[] = "File error,please check the following files:\n";

std::vector<BYTE> Bytes(const BYTE* p, std::size_t n) { return std::vector<BYTE>(p, p + n); }

TEST_F(SetupTest, SampleProjectSetsUpAndDerivesEveryPath)
{
    g_OzmiInfo.m_bMakeMode = 1;  // as the settings dialog: the project file must have been saved
    EXPECT_EQ(0, g_OzmiInfo.InitSession());

    EXPECT_TRUE(g_OzmiInfo.IsSetUp());
    EXPECT_TRUE(Boxes().empty());
    const std::string driver = HX_DRIVER_DIR;
    EXPECT_EQ(driver, gstrDriverFolder);
    EXPECT_EQ("Halvorin", gstrDriverName);
    EXPECT_EQ(driver + "/Halvorin.ini", gstrDriverIni);
    EXPECT_EQ(driver + "/ozmi", gstrBurnFolder);
    EXPECT_EQ(driver, gszDriverFolder);
    EXPECT_EQ(Project("demo"), gstrProjectBase);
    EXPECT_EQ(m_strProject + "/", gstrProjectFolder);
    EXPECT_EQ("demo.hxproj", gstrProjectFileName);
    EXPECT_EQ(Project("demo.hxproj"), gstrProjectFilePath);
    EXPECT_EQ("demo", gstrOutputName);
    EXPECT_EQ(Project("Objects/"), gstrOutputFolder);
    EXPECT_EQ(gstrOutputBase, g_OzmiInfo.m_OutputBase);
    // The project file was made on Windows: its folders are kept as written and resolve from here.
    EXPECT_EQ(".\\Objects\\", gstrOutFolderName);
    EXPECT_EQ(m_strProject + "/.\\Listings\\", gstrListingPath);
    EXPECT_TRUE(platform::FileExists(platform::JoinPath(gstrListingPath, "demo.lst")));

    EXPECT_STREQ("OZ51F20", gszDeviceName);
    EXPECT_STREQ("OZ51F20", _gIcInfo.szChipName);
    EXPECT_EQ("OZ51F20", _gIcInfo.SelectedChip.strName);
    EXPECT_EQ("OZ51F20", g_OzmiInfo.m_SecondChipInfo.SelectedChip.strName);
    EXPECT_EQ(16384u, _gIcInfo.unFlashSize);
    EXPECT_GT(g_OzmiInfo.m_FlowControl.m_Steps.GetSize(), 0);
    EXPECT_EQ(1, g_OzmiInfo.m_bDebugInfoLoaded);
    EXPECT_EQ(1, g_OzmiInfo.m_bShowDbgDlg);
    EXPECT_EQ(0, g_OzmiInfo.m_bShowRiscvDlg);
    EXPECT_EQ("1.05.07.82.R", g_OzmiInfo.GetDriverVersion());

    // The work folder: private, under TMPDIR, and empty once the chip data were read.
    ASSERT_EQ(std::vector<std::string>{gstrTempFolder}, WorkFolders());
    struct stat st { };
    ASSERT_EQ(0, ::stat(gstrTempFolder.c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777u);
    EXPECT_TRUE(FilesIn(gstrTempFolder).empty());

    // A project's first load: both files are created empty; the chip's bytes, ICE_MESS on, 12K on.
    EXPECT_TRUE(platform::FileExists(OptionFile()));
    EXPECT_EQ("", ReadText(OptionFile()));
    EXPECT_EQ("", ReadText(OptionFile() + ".bak"));
    EXPECT_EQ(1, g_OzmiInfo.m_bOptionFileNew);
    EXPECT_EQ((std::vector<BYTE>{0x0F, 0x03, 0x00, 0x00}), Bytes(g_OzmiInfo.m_SysCfg, 4));
    EXPECT_EQ(1, g_OzmiInfo.m_bIceMess);
    EXPECT_EQ(1, g_OzmiInfo.m_bPageLock12K);
    for (BYTE b : {g_OzmiInfo.m_bPageLockEnd4K, g_OzmiInfo.m_bAtkEnable, g_OzmiInfo.m_bForceErase, g_OzmiInfo.m_bIrcfO,
                   g_OzmiInfo.m_bSkipReadPc, g_OzmiInfo.m_bSkipReadSfr, g_OzmiInfo.m_bSkipReadXram,
                   g_OzmiInfo.m_bDbgLog, g_OzmiInfo.m_bCompileWithMakeOzmi})
        EXPECT_EQ(0, b);
    EXPECT_EQ(0, g_OzmiInfo.m_nDbgSkipReadId);
    EXPECT_EQ(OPT_PROGRAM | OPT_VERIFY, _gDrvState.OptValues.dwOptFlags);  // erase off after any load
}

TEST_F(SetupTest, OptionKeysAreReadFromTheProjectFile)
{
    WriteText(OptionFile(),
              "[Project Data state]\r\n"
              "SYSCFG_ATK_ENABLE = 1\r\n"  // a longer key before SYSCFG is another key
              "SYSCFG = 12 34 56 78 9A BC DE F0\r\n"
              "MULTI_LANGUAGE = 1\r\n"
              "FORCE_ERASE = 1\r\n"
              "IRCF_O = 1\r\n"
              "SHOW_IRCF = 1\r\n"
              "ICE_MESS = 0\r\n"
              "SHOWMSGBOX_BEFOREDOWNLOAD = 1\r\n"
              "SHOWMSGBOX_BEFOREREADCODE = 1\r\n"
              "UNLOCK_PROTECT_PLUS_ERASE = 1\r\n"
              "Flash_E = 1\r\n"
              "READID_RETRY_COUNT = 5\r\n"
              "READID_DELAY_TIME = 20\r\n"
              "COMPILE_WITH_MAKEOZMI = 1\r\n"
              "\r\n"
              "[Project Debug state]\r\n"
              "DBG_OZMI_COPY_FILE = 3\r\n"
              "DBG_LOG = 1\r\n"
              "DBG_OZDFILE_NO_ENCRYPT = 2\r\n"
              "DBG_SKIP_READ_ID = 7\r\n"
              "SKIP_READ_PC = 1\r\n"
              "SKIP_READ_SFR = 1\r\n"
              "SKIP_READ_XRAM = 1\r\n"
              "SKIP_33TO3A_CHECK = 4\r\n"
              "\r\n"
              "[Project Function Enable Section]\r\n"
              "FUNC_PAGE_LOCK_WITH_12K = 1\r\n"
              "FUNC_PAGE_LOCK_WITH_END_4K = 1\r\n");
    _gDrvState.OptValues.dwOptFlags = OPT_ERASE | OPT_CODE_CACHE;

    ASSERT_EQ(0, g_OzmiInfo.InitSession());

    const COzmiInfo& o = g_OzmiInfo;
    EXPECT_EQ((std::vector<BYTE>{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}), Bytes(o.m_SysCfg, 8));
    EXPECT_EQ(0, o.m_bOptionFileNew);
    EXPECT_EQ(0, o.m_bIceMess);
    EXPECT_EQ(0, o.m_bPageLock12K);
    EXPECT_EQ(7, o.m_nDbgSkipReadId);  // a number, not a switch
    EXPECT_EQ(3, o.m_nDbgOzmiCopyFile);
    EXPECT_EQ(2, o.m_nDbgOzdFileNoEncrypt);
    EXPECT_EQ(5, o.m_Settings.READID_RETRY_COUNT);
    EXPECT_EQ(20, o.m_Settings.READID_DELAY_TIME);
    for (BYTE b :
         {o.m_bAtkEnable, o.m_bMultiLanguage, o.m_bForceErase, o.m_bIrcfO, o.m_bShowIrcf, o.m_bShowMsgBoxBeforeDownload,
          o.m_bShowMsgBoxBeforeReadCode, o.m_bUnlockProtectPlusErase, o.m_bFlashE, o.m_bCompileWithMakeOzmi,
          o.m_bDbgLog, o.m_bSkipReadPc, o.m_bSkipReadSfr, o.m_bSkipReadXram, o.m_bSkip33To3ACheck, o.m_bPageLockEnd4K})
        EXPECT_EQ(1, b);
    EXPECT_TRUE(o.m_MainLog.IsEnabled());
    EXPECT_TRUE(o.m_Log2.IsEnabled());
    // Flash_E does not decide: after a load the erase bit is off, program and verify on.
    EXPECT_EQ(OPT_PROGRAM | OPT_VERIFY | OPT_CODE_CACHE, _gDrvState.OptValues.dwOptFlags);
}

TEST_F(SetupTest, TwelveKPageLockIsStoredInverted)
{
    ASSERT_EQ(0, g_OzmiInfo.InitSession());
    const struct {
        const char* line;
        BYTE bOn;
    } cases[] = {{"", 1},
                 {"FUNC_PAGE_LOCK_WITH_12K = 0\r\n", 1},
                 {"FUNC_PAGE_LOCK_WITH_12K = 1\r\n", 0},
                 {"FUNC_PAGE_LOCK_WITH_12K = 5\r\n", 0}};
    for (const auto& c : cases) {
        WriteText(OptionFile(), std::string("[Project Function Enable Section]\r\n") + c.line);
        ASSERT_TRUE(g_OzmiInfo.LoadProjectOptions());
        EXPECT_EQ(c.bOn, g_OzmiInfo.m_bPageLock12K) << c.line;
    }
}

// The chip description decides IRCF_O where it says so: DisableOverwriteFIRC first, then
// ForceleOverwriteFIRC. Once the file had to be created, ICE_MESS reads as 1 on every load.
TEST_F(SetupTest, ChipOverridesOfTheProjectSwitches)
{
    ASSERT_EQ(0, g_OzmiInfo.InitSession());
    ASSERT_EQ(1, g_OzmiInfo.m_bOptionFileNew);
    const struct {
        const char* ircf;
        int nDisable, nForce;
        BYTE bIrcfO;
    } cases[] = {{"0", 0, 0, 0}, {"1", 0, 0, 1}, {"1", 1, 0, 0}, {"0", 0, 1, 1}, {"1", 1, 1, 1}, {"0", 1, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ircf << " " << c.nDisable << " " << c.nForce);
        _gIcInfo.SystemConfig.DisableOverwriteFIRC = c.nDisable;
        _gIcInfo.SystemConfig.ForceleOverwriteFIRC = c.nForce;
        WriteText(OptionFile(), std::string("[Project Data state]\r\nIRCF_O = ") + c.ircf + "\r\nICE_MESS = 0\r\n");
        ASSERT_TRUE(g_OzmiInfo.LoadProjectOptions());
        EXPECT_EQ(c.bIrcfO, g_OzmiInfo.m_bIrcfO);
        EXPECT_EQ(1, g_OzmiInfo.m_bIceMess);
    }
}

TEST_F(SetupTest, BackupDifferingInTheFirstTwoBytesIsReported)
{
    ASSERT_EQ(0, g_OzmiInfo.InitSession());
    const std::string mismatch = BoxOf(
        "The configuration word in the project option file differs from its backup. Please check the option settings.");
    const struct {
        const char* backup;
        std::size_t nBoxes;
    } cases[] = {
        {"SYSCFG = 00 0F 09 00\r\n", 0},  // byte 2 only
        {"SYSCFG = 01 0F 08 00\r\n", 1},
        {"SYSCFG = 00 0E 08 00\r\n", 1},
        {"SYSCFG_ATK_ENABLE = 1\r\n", 0},  // no SYSCFG in the backup
    };
    for (const auto& c : cases) {
        platform::ui::ClearJournal();
        WriteText(OptionFile(), "[Project Data state]\r\nSYSCFG = 00 0F 08 00\r\n");
        WriteText(OptionFile() + ".bak", std::string("[Project Data state]\r\n") + c.backup);
        ASSERT_TRUE(g_OzmiInfo.LoadProjectOptions());
        EXPECT_EQ(std::vector<std::string>(c.nBoxes, mismatch), Boxes()) << c.backup;
    }
}

// The check of SYSCFG takes a tab between the bytes as a blank, and so does their reading: no byte
// keeps an earlier value, and the save writes back what the file said.
TEST_F(SetupTest, ATabSeparatesTheOptionBytesAsABlankDoes)
{
    WriteText(OptionFile(), "[Project Data state]\r\nSYSCFG = 00\t0F\r\n");
    ASSERT_EQ(0, g_OzmiInfo.InitSession());
    EXPECT_EQ((std::vector<BYTE>{0x00, 0x0F}), Bytes(g_OzmiInfo.m_SysCfg, 2));
    ASSERT_TRUE(g_OzmiInfo.SaveProjectOptions());
    EXPECT_NE(std::string::npos, ReadText(OptionFile()).find("SYSCFG = 00 0F \r\n")) << ReadText(OptionFile());
}

TEST_F(SetupTest, SaveWritesTheSwitchesAndLeavesThePagesKeysAlone)
{
    ASSERT_EQ(0, g_OzmiInfo.InitSession());
    // Keys that only pages write, written before the save.
    WriteText(OptionFile(),
              "[Project Data state]\r\nFlash_P = 0\r\nAP_MESS = 0\r\n\r\n[Project Debug state]\r\nDBG_LOG = 1\r\n");
    _gDrvState.OptValues.dwOptFlags = 0;
    g_OzmiInfo.m_bIrcfO = 1;
    g_OzmiInfo.m_bSkipReadSfr = 1;
    g_OzmiInfo.m_Settings.READID_RETRY_COUNT = 3;

    ASSERT_TRUE(g_OzmiInfo.SaveProjectOptions());

    EXPECT_EQ("[Project Data state]\r\n"
              "FLASH_P = 1\r\n"
              "AP_MESS = 0\r\n"
              "SYSCFG = 0F 0B \r\n"
              "SYSCFG_ATK_ENABLE = 0\r\n"
              "MULTI_LANGUAGE = 0\r\n"
              "FORCE_ERASE = 0\r\n"
              "IRCF_O = 1\r\n"
              "SHOW_IRCF = 0\r\n"
              "ICE_MESS = 1\r\n"
              "SHOWMSGBOX_BEFOREDOWNLOAD = 0\r\n"
              "SHOWMSGBOX_BEFOREREADCODE = 0\r\n"
              "UNLOCK_PROTECT_PLUS_ERASE = 0\r\n"
              "FLASH_V = 1\r\n"
              "READID_RETRY_COUNT = 3\r\n"
              "READID_DELAY_TIME = 10\r\n"  // the chip data's, the project never stored one
              "COMPILE_WITH_MAKEOZMI = 0\r\n"
              "\r\n"
              "[Project Debug state]\r\n"
              "DBG_LOG = 1\r\n"
              "SKIP_READ_PC = 0\r\n"
              "SKIP_READ_XRAM = 0\r\n"
              "SKIP_READ_SFR = 1\r\n"
              "SKIP_33TO3A_CHECK = 0\r\n",
              ReadText(OptionFile()));
    EXPECT_EQ("[Project Data state]\r\nSYSCFG = 0F 0B \r\n", ReadText(OptionFile() + ".bak"));
    EXPECT_EQ(OPT_PROGRAM | OPT_VERIFY, _gDrvState.OptValues.dwOptFlags);

    // What was saved loads back.
    g_OzmiInfo.m_bIrcfO = 0;
    g_OzmiInfo.m_Settings.READID_RETRY_COUNT = 0;
    ASSERT_TRUE(g_OzmiInfo.LoadProjectOptions());
    EXPECT_EQ(1, g_OzmiInfo.m_bIrcfO);
    EXPECT_EQ(3, g_OzmiInfo.m_Settings.READID_RETRY_COUNT);
    EXPECT_TRUE(Boxes().empty());
}

// A save that cannot reach the file is not silent: the main log (and the IDE's output window) say so.
TEST_F(SetupTest, ASaveThatFailsIsLogged)
{
    WriteText(OptionFile(), "[Project Debug state]\r\nDBG_LOG = 1\r\n");
    ASSERT_EQ(0, g_OzmiInfo.InitSession());
    const std::string file = fs::canonical(OptionFile()).string();
    {
        // Permissions do not bind root: denied steps play the read-only folder and file.
        platform::ScopedFileStepHook readOnly([&](platform::FileStep, const std::string& path) {
            return path == file || path == platform::FolderOf(file, false);
        });
        EXPECT_FALSE(g_OzmiInfo.TrySaveProjectOptions());
        g_OzmiInfo.SaveProjectOptionsIfReady();
    }
    EXPECT_EQ("[Project Debug state]\r\nDBG_LOG = 1\r\n", ReadText(OptionFile()));
    g_OzmiInfo.m_MainLog.Close();
    std::string said = g_OzmiInfo.FormatText("SettingNotSaved", "", OptionFile());
    ASSERT_NE(std::string::npos, said.find('\n'));
    said.replace(said.find('\n'), 1, "\r\n");  // the log is a text file
    EXPECT_NE(std::string::npos, ReadText(Project("Objects/demo.log")).find(said + "\r\n"));
    EXPECT_TRUE(Boxes().empty());
}

// Each broken input fails the set-up at its step, with its message, runs no later step and leaves no
// file in the work folder.
TEST_F(SetupTest, BrokenInputsFailSetUp)
{
    struct Case {
        const char* name;
        void (*breakIt)(SetupTest& t);
        std::string (*box)(const SetupTest& t);
        bool bOptionFileMade;
    };
    const Case cases[] = {
        {"missing chip-information XML", [](SetupTest& t) { fs::remove(t.Driver("Halvorin.xml")); },
         [](const SetupTest& t) { return kFileError + t.Driver("Halvorin.xml") + "\n"; }, false},
        {"wrong pass phrase",
         [](SetupTest& t) { WriteText(t.Driver("Halvorin.ini"), "[ChipData]\r\nPassPhrase = NotTheKey\r\n"); },
         [](const SetupTest& t) { return kFileError + t.Driver("Halvorin.xml") + "\n"; }, false},
        {"chip not in the list", [](SetupTest&) { gstrChipName = "OZ51F99"; },
         [](const SetupTest&) { return std::string("OZ51F99 is not exist!"); }, false},
        {"missing chip description", [](SetupTest& t) { fs::remove(t.Driver("lib/Option/OZ51F20.ozd")); },
         [](const SetupTest& t) { return kFileError + t.Driver("lib/Option/OZ51F20.ozd") + "\n"; }, false},
        {"option file that cannot be opened", [](SetupTest& t) { fs::create_directory(t.OptionFile()); },
         [](const SetupTest& t) { return kFileError + t.OptionFile() + "\n"; }, false},
        {"output folder that does not exist (the project was not built)",
         [](SetupTest& t) { fs::remove_all(t.Project("Objects")); },
         [](const SetupTest& t) {
             return "The project's output folder " + t.Project("Objects/") + " does not exist, so its HEX file " +
                 t.Project("Objects/demo.hex") + " cannot be found. Please build the project first.";
         },
         false},
        {"option bytes that are not hexadecimal",
         [](SetupTest& t) { WriteText(t.OptionFile(), "[Project Data state]\r\nSYSCFG = ZZ QQ\r\n"); },
         [](const SetupTest& t) {
             return kFileError + t.OptionFile() +
                 "\nSYSCFG = ZZ QQ\nThe option bytes must be hexadecimal bytes, such as \"00 43\".\n";
         },
         true},
        {"missing project file",
         [](SetupTest& t) {
             fs::remove(t.Project("demo.hxproj"));
             g_OzmiInfo.m_bMakeMode = 1;
         },
         [](const SetupTest&) { return std::string("Please save the project file first."); }, true},
        {"malformed project file",
         [](SetupTest& t) {
             WriteText(t.Project("demo.hxproj"), "<Project><Targets>");
             g_OzmiInfo.m_bMakeMode = 1;
         },
         [](const SetupTest&) { return std::string("Please save the project file first."); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartOver();
        UseDriverCopy();
        c.breakIt(*this);

        EXPECT_EQ(1, g_OzmiInfo.InitSession());

        EXPECT_FALSE(g_OzmiInfo.IsSetUp());
        EXPECT_EQ(std::vector<std::string>{BoxOf(c.box(*this))}, Boxes());
        EXPECT_EQ(c.bOptionFileMade, platform::FileExists(OptionFile()));
        ASSERT_EQ(std::vector<std::string>{gstrTempFolder}, WorkFolders());
        EXPECT_TRUE(FilesIn(gstrTempFolder).empty());
        // Nothing can be downloaded after a failed set-up.
        EXPECT_NE(0, g_OzmiInfo.InitDevFlash());
        EXPECT_NE(0, g_OzmiInfo.FlashLoad());
        EXPECT_EQ(0, g_OzmiInfo.DownloadHex(Project("Objects/demo.hex").c_str(), false));
    }
}

TEST_F(SetupTest, FailedSetUpStaysFailed)
{
    UseDriverCopy();
    fs::rename(Driver("Halvorin.xml"), Driver("Halvorin.xml.away"));
    ASSERT_EQ(1, g_OzmiInfo.InitSession());
    fs::rename(Driver("Halvorin.xml.away"), Driver("Halvorin.xml"));

    EXPECT_EQ(1, g_OzmiInfo.InitSession());
    EXPECT_FALSE(g_OzmiInfo.IsSetUp());
    EXPECT_TRUE(g_OzmiInfo.InitTarget());
    EXPECT_FALSE(g_OzmiInfo.IsTargetConnected());
    EXPECT_EQ(nullptr, g_OzmiInfo._pROMBuf);
}

// A connect before any set-up finds nothing bound to connect with: refused, and no board is touched.
TEST_F(SetupTest, ConnectBeforeAnySetUpIsRefused)
{
    CSimBoards board{{ShippedProfile("OZ51F20")}};
    ASSERT_TRUE(board.Ready());
    ::setenv("HALVORIN_BOARDS", board.BoardList().c_str(), 1);
    ASSERT_FALSE(g_OzmiInfo.IsSetUp());

    EXPECT_TRUE(g_OzmiInfo.InitTarget());
    EXPECT_NE(0, InitTarget());  // the connect of AG_INITFEATURES
    EXPECT_FALSE(g_OzmiInfo.IsTargetConnected());
    EXPECT_EQ(nullptr, g_OzmiInfo._pROMBuf);
    EXPECT_EQ("", board.Ctl(0, "counters"));
    ::unsetenv("HALVORIN_BOARDS");
}

// A board whose chip ID the project chip's switch list gives to another chip (7A1028: the OZ51F40) is
// debugged as that chip for the one connect; the next connect, to a board with the project's own chip,
// starts from the project's chip again, with the option rules applied over its own description.
TEST_F(SetupTest, AChipSwitchLastsOneConnect)
{
    platform::FakeClock clock;
    platform::ScopedClock useClock(clock);
    CSimBoards board{{ShippedProfile("OZ51F20")}};
    ASSERT_TRUE(board.Ready());
    ::setenv("HALVORIN_BOARDS", board.BoardList().c_str(), 1);
    ASSERT_EQ(0, g_OzmiInfo.InitSession());
    g_OzmiInfo.m_bDownloadOnly = 0;
    const BYTE bySysCfg1 = _gIcInfo.SYSCFG[1];  // byte 0 takes the chip's oscillator trim at each connect
    const std::vector<BYTE> iceAnd = Bytes(_gIcInfo.OPT_ICE_A, 2);
    const std::vector<BYTE> hexAnd = Bytes(_gIcInfo.OPT_HEX_A, 2);

    bool bOk = false;
    board.Ctl(0, "poke nvr 0 7A 10 28", &bOk);
    ASSERT_TRUE(bOk);
    ASSERT_FALSE(g_OzmiInfo.InitTarget());
    g_OzmiInfo.PrepareDownloadImage();
    EXPECT_EQ(1, g_OzmiInfo.m_bUseSecondChip);
    EXPECT_EQ(0x8000u, _gIcInfo.unFlashSize);
    g_OzmiInfo.StopTarget();

    board.Ctl(0, "poke nvr 0 7A 10 20", &bOk);
    ASSERT_TRUE(bOk);
    platform::ui::ClearJournal();
    ASSERT_FALSE(g_OzmiInfo.InitTarget());
    EXPECT_TRUE(g_OzmiInfo.PrepareDownloadImage()) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(0, g_OzmiInfo.m_bUseSecondChip);
    EXPECT_EQ(0x4000u, _gIcInfo.unFlashSize);
    EXPECT_EQ(bySysCfg1, _gIcInfo.SYSCFG[1]);
    EXPECT_EQ(iceAnd, Bytes(_gIcInfo.OPT_ICE_A, 2));
    EXPECT_EQ(hexAnd, Bytes(_gIcInfo.OPT_HEX_A, 2));
    g_OzmiInfo.StopTarget();
    ::unsetenv("HALVORIN_BOARDS");
}

// What a set-up builds, one line per value, to compare two set-ups.
std::vector<std::string> SetupSnapshot(const std::string& logPath, const std::string& optionPath)
{
    g_OzmiInfo.m_MainLog.Close();  // the log is complete once closed
    std::vector<std::string> lines = {gstrDriverFolder,
                                      gstrDriverName,
                                      gstrProjectBase,
                                      gstrProjectFolder,
                                      gstrProjectFilePath,
                                      gstrOutputFolder,
                                      gstrOutputName,
                                      gstrOutFolderName,
                                      gstrListingPath,
                                      gszDeviceName,
                                      _gIcInfo.SelectedChip.strName};
    for (int n : {_gIcInfo.ChipList.GetSize(), _gIcInfo.GetOptionMenuCount(), _gIcInfo.SystemConfig.Nodes.GetSize(),
                  _gIcInfo.XramPlusBlocks.GetSize(), g_OzmiInfo.m_SecondChipInfo.ChipList.GetSize(),
                  g_OzmiInfo.m_FlowControl.m_Steps.GetSize(), g_OzmiInfo.m_FlowControl.m_Defaults.GetSize()})
        lines.push_back(std::to_string(n));
    for (BYTE b : _gIcInfo.SYSCFG)
        lines.push_back(std::to_string(b));
    for (const CIcInfo* chip : {&_gIcInfo, &g_OzmiInfo.m_SecondChipInfo})
        for (int i = 0; i < chip->ForceChipList.GetSize(); ++i) {
            const ForceChipItem item = chip->ForceChipList.GetAt(i);
            lines.push_back(
                platform::Format("ForceChip %06X %d %s", item.ID, item.UseNewVerBoard, item.strName.c_str()));
        }
    // The log switch outlives a set-up, so a second one also logs the backup's path before the version.
    const std::string log = ReadText(logPath);
    lines.push_back(log.substr(std::min(log.size(), log.find("Version :"))));
    lines.push_back(ReadText(optionPath));
    return lines;
}

TEST_F(SetupTest, SetUpTwiceEqualsOnce)
{
    WriteText(OptionFile(), "[Project Debug state]\r\nDBG_LOG = 1\r\n");
    auto snapshot = [this] { return SetupSnapshot(Project("Objects/demo.log"), OptionFile()); };
    ASSERT_EQ(0, g_OzmiInfo.InitSession());
    const std::vector<std::string> once = snapshot();
    const std::string firstFolder = gstrTempFolder;
    ASSERT_EQ(0, g_OzmiInfo.InitSession());

    EXPECT_EQ(once, snapshot());
    EXPECT_NE(std::string::npos, once.rbegin()[1].find("Version : 1.05.07.82.R\r\n"));
    // One work folder at a time: the earlier one is gone.
    EXPECT_EQ(std::vector<std::string>{gstrTempFolder}, WorkFolders());
    EXPECT_NE(firstFolder, gstrTempFolder);
}

// A driver killed while it worked leaves its private work folder, a private copy or its process
// folder in the temporary folder; the next set-up removes them, and nothing else.
TEST_F(SetupTest, SetUpRemovesWhatKilledDriversLeftInTheTemporaryFolder)
{
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string folder;
        MakeTempFolder(folder);
        WriteText(folder + "/plain.ozd", "deciphered");
        ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(1u, WorkFolders().size());
    const std::string killed = WorkFolders()[0];

    const std::string dead = std::to_string(child);
    const std::string tmp = m_strTmp + "/";
    const std::vector<std::string> gone = {killed, tmp + "halvorin." + dead + ".Ab12Cd",
                                           tmp + "hx." + dead + ".Fi1eAb"};
    fs::create_directories(gone[1] + "/sub");
    WriteText(gone[2], "a private copy");
    std::vector<std::string> kept = {tmp + "hx." + std::to_string(::getpid()) + ".Ab12Cd",  // a running driver's
                                     tmp + "hx.Ab12Cd",                                     // no process named
                                     tmp + "hxsetup." + dead + ".Ab12Cd"};                  // not the driver's
    for (const std::string& folder : kept)
        fs::create_directories(folder);
    kept.push_back(tmp + "hx." + dead + ".Lnk123");  // a link is never followed nor removed
    ASSERT_EQ(0, ::symlink(kept[0].c_str(), kept.back().c_str()));
    if (::geteuid() == 0) {
        kept.push_back(tmp + "hx." + dead + ".Usr123");  // another user's
        fs::create_directories(kept.back());
        ASSERT_EQ(0, ::chown(kept.back().c_str(), 65534, 65534));
    }

    ASSERT_EQ(0, g_OzmiInfo.InitSession());
    for (const std::string& path : gone)
        EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
    for (const std::string& path : kept)
        EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;
    EXPECT_TRUE(platform::IsDirectory(gstrTempFolder));
}

// The main log is the maker's diagnosis: it writes only while DBG_LOG is on and DebugInfo.xml is there.
TEST_F(SetupTest, MainLogNeedsDbgLogAndDebugInfo)
{
    const struct {
        const char* dbgLog;
        bool bDebugInfo;
        bool bWrites;
    } cases[] = {{"1", true, true}, {"1", false, false}, {"0", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dbgLog << " " << c.bDebugInfo);
        StartOver();
        UseDriverCopy();
        WriteText(OptionFile(), std::string("[Project Debug state]\r\nDBG_LOG = ") + c.dbgLog + "\r\n");
        if (!c.bDebugInfo)
            fs::remove(Driver("DebugInfo.xml"));
        ASSERT_EQ(0, g_OzmiInfo.InitSession());
        g_OzmiInfo.m_MainLog.Close();
        const std::string log = ReadText(Project("Objects/demo.log"));
        EXPECT_EQ(c.bWrites, !log.empty()) << log;
        EXPECT_EQ(c.bDebugInfo ? 1 : 0, g_OzmiInfo.m_bDebugInfoLoaded);
    }
}

// Chip data that customise the version shown: the main log still names the driver's own version.
TEST_F(SetupTest, MainLogNamesTheDriversOwnVersion)
{
    UseDriverCopy();
    std::string xml = ReadText(std::string(HX_SOURCE_DIR) + "/testdata/chips/chipinfo.xml");
    const std::string plain = "<Customization Enable=\"N\">\n\t\t<APPVersionChange Enable=\"N\" Version=\"\" />";
    ASSERT_NE(std::string::npos, xml.find(plain));
    xml.replace(xml.find(plain), plain.size(),
                "<Customization Enable=\"Y\">\n\t\t<APPVersionChange Enable=\"Y\" Version=\"9.9.1\" />");
    WriteText(m_strRun + "/custom.xml", xml);
    const std::string encipher = platform::Format("'%s/hxchipdata' encipher '%s/custom.xml' '%s'", HX_BIN_DIR,
                                                  m_strRun.c_str(), Driver("Halvorin.xml").c_str());
    ASSERT_EQ(0, std::system(encipher.c_str()));
    WriteText(OptionFile(), "[Project Debug state]\r\nDBG_LOG = 1\r\n");

    ASSERT_EQ(0, g_OzmiInfo.InitSession());

    EXPECT_EQ("9.9.1", g_OzmiInfo.GetDriverVersion());
    g_OzmiInfo.m_MainLog.Close();
    EXPECT_NE(std::string::npos, ReadText(Project("Objects/demo.log")).find("Version : 1.05.07.82.R\r\n"));
}

}  // namespace
}  // namespace setuptest
