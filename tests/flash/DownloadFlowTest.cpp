// The download flows end to end against the simulated board: connect (ID check, debug-vector section,
// configuration), erase, program, verify and the final configuration write, with faults injected.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "FlashTestSession.h"
#include "RunTool.h"
#include "TestEnv.h"
#include "common/FileUtil.h"
#include "flash/DownloadJournal.h"
#include "ice/IceTestSupport.h"
#include "platform/Clock.h"
#include "platform/Folder.h"
#include "platform/Format.h"
#include "platform/TempFolder.h"
#include "platform/TextFile.h"
#include "platform/ui/UiScript.h"

namespace {

using flashtest::CFlashTestSession;

// The board of the synthetic OZ51F60 (flash 8 KB, option bytes at 0x2000), with an ID that no listed
// chip claims.
const char* const kProfile = "identity = POMRA-51C\n"
                             "chip_id = 0x7A1001\n"
                             "info_size = 0x100\n"
                             "flash_size = 0x2000\n"
                             "opt_saddr = 0x1FFE\n"
                             "option_bytes = 00 03\n"
                             "fw_version = 3.b9\n";

const std::string kSample = std::string(HX_SOURCE_DIR) + "/testdata/programs/sort.hex";

struct Download : ::testing::Test {
    platform::FakeClock clock;
    platform::ScopedClock useClock{clock};
    CSimBoards board{{kProfile}};
    std::unique_ptr<CSimBoards> chipBoard;
    CSimBoards* pBoard = &board;
    platform::ScopedTempFolder tmp{"hxdl"};
    std::unique_ptr<CFlashTestSession> session;

    void SetUp() override
    {
        ASSERT_TRUE(board.Ready());
        ::setenv("HALVORIN_BOARDS", board.BoardList().c_str(), 1);
        // The download journals go into a state folder of the test's own.
        ASSERT_TRUE(platform::CreateFolder(tmp / "state"));
        ::setenv("XDG_STATE_HOME", (tmp / "state").c_str(), 1);
        platform::ui::ClearScript();
        NewSession();
        std::string hex;
        ASSERT_TRUE(platform::ReadFileBytes(kSample, hex));
        ASSERT_TRUE(platform::WriteFileBytes(tmp / "prog.hex", hex));
    }
    void TearDown() override
    {
        ::unsetenv("HALVORIN_BOARDS");
        ::unsetenv("XDG_STATE_HOME");
    }

    // The chip ID in bytes 0-2 of the information area, which ROM type 6 reaches by its writer sub-mode.
    void PlaceId(const char* id = "7A 10 01") { Ctl(std::string("poke nvr 0 ") + id); }
    void NewSession()
    {
        session = std::make_unique<CFlashTestSession>();
        ASSERT_TRUE(session->SetUpChip("OZ51F60"));
        session->ConnectIde();
        session->m_strOutputBase = tmp / "prog";
    }
    // The connect of a download: board, ID, debug-vector section, configuration, burn file.
    bool Connect()
    {
        PlaceId();
        return !session->InitTarget() && session->PrepareDownloadImage();
    }

    // The board of a chip of the family in place of the fixture's: the driver, Dump and Ctl reach it.
    void UseShippedBoard(const char* chip)
    {
        chipBoard = std::make_unique<CSimBoards>(std::vector<std::string>{ShippedProfile(chip)});
        ASSERT_TRUE(chipBoard->Ready());
        ::setenv("HALVORIN_BOARDS", chipBoard->BoardList().c_str(), 1);
        pBoard = chipBoard.get();
    }
    std::string Dump(const char* space, unsigned addr, unsigned len)
    {
        bool ok = false;
        std::string bytes = pBoard->Ctl(0, platform::Format("dump %s 0x%X %u", space, addr, len), &ok);
        EXPECT_TRUE(ok);
        return bytes;
    }
    void Ctl(const std::string& command)
    {
        bool ok = false;
        pBoard->Ctl(0, command, &ok);
        ASSERT_TRUE(ok) << command;
    }
    // A session of the OZ51F20 with the on-chip CRC16 in the code image (0x3FF6/0x3FF7, erased on the
    // board), connected to the IDE.
    void NewCrc16Session()
    {
        Ctl("poke code 0x3FF6 FF FF");
        session = std::make_unique<CFlashTestSession>();
        ASSERT_TRUE(session->SetUpChip("OZ51F20"));
        CIcInfo& chip = session->m_Chip;
        chip.OnChipCRC16.Write2InfoRom = 0;
        chip.OnChipCRC16.EnableDebug = 1;
        chip.SYSCFG[1] |= 0x04;  // the option "On Chip CRC16"
        chip.ApplyOptionNodeRules();
        ASSERT_TRUE(session->m_bCrc16Allowed && session->m_bCrc16Option);
        ASSERT_EQ(0x3FF6u, chip.OnChipCRC16.unCRC16LoAddr);
        session->ConnectIde();
        session->m_strOutputBase = tmp / "prog";
    }
    // The image srec_cat makes of the sample program, as many bytes as the flash holds.
    std::string SrecImage()
    {
        EXPECT_TRUE(testtool::NeedTool("srec_cat"));
        const std::string bin = tmp / "sort.bin";
        const std::string cmd = "srec_cat '" + kSample + "' -intel -fill 0x00 0x0000 0x2000 -o '" + bin + "' -binary";
        if (std::system(cmd.c_str()) != 0)
            return {};
        std::string image;
        platform::ReadFileBytes(bin, image);
        return image;
    }
    bool Contains(const std::string& text) { return session->OutputText().find(text) != std::string::npos; }
    // What the user saw: output-window text and message boxes.
    std::string Seen()
    {
        std::string seen = session->OutputText();
        for (const auto& b : session->m_Boxes)
            seen += "[box] " + b + "\n";
        for (const auto& b : BoxLines())  // the ICE link's own boxes
            seen += "[" + b + "]\n";
        return seen;
    }
};

TEST_F(Download, DownloadCommandProgramsVerifiesAndWritesTheConfiguration)
{
    session->m_bForceErase = 1;  // the IDE's erase bit counts only with FORCE_ERASE
    PlaceId();
    ASSERT_TRUE(session->DownloadCommand()) << Seen();
    const std::string expected = SrecImage();
    ASSERT_EQ(0x2000u, expected.size());
    const std::string flash = Dump("code", 0, 0x2000);
    ASSERT_EQ(0x2000u, flash.size());
    const DWORD v = session->m_Chip.VECTOR;
    for (unsigned a = 0; a < 0x2000; ++a) {
        if (a >= v && a < v + 5) {
            EXPECT_EQ(0x32, static_cast<BYTE>(flash[a])) << std::hex << a;  // the debug vector's reserved bytes
        } else if (a < 0x1FEF + 1) {
            ASSERT_EQ(expected[a], flash[a]) << std::hex << a;
        }
    }
    // The configuration: the project's bytes through the ICE masks, written at OPT_SADDR.
    const std::string cfg = Dump("code", session->m_Chip.OPT_SADDR, 2);
    EXPECT_EQ(session->m_Chip.SYSCFG[0], static_cast<BYTE>(cfg[0]));
    EXPECT_EQ(session->m_Chip.SYSCFG[1], static_cast<BYTE>(cfg[1]));

    EXPECT_TRUE(Contains("Flash Erase Done.\n"));
    EXPECT_TRUE(Contains("bytes programmed.\n"));
    EXPECT_TRUE(Contains("bytes verified.\n"));
    ASSERT_FALSE(session->m_ProgressLog.empty());
    int nMax = 0;
    for (const auto& p : session->m_ProgressLog)
        if (p.nState == CProgressReporter::eStatePercent)
            nMax = std::max(nMax, p.nPercent);
    EXPECT_EQ(100, nMax);
    EXPECT_EQ(0, session->m_bFlashOutput);
    EXPECT_EQ(nullptr, session->GetRomImage());  // the target was stopped
    EXPECT_EQ(1, session->m_nOptionSaves);
}

// Each fault ends the download with its text and leaves the project's files alone; the next download
// after it succeeds. A download that began to change flash and failed leaves the board's download
// journal; the next one that completes removes it.
TEST_F(Download, FaultsFailTheDownloadAndTheNextOneSucceeds)
{
    std::string before;
    ASSERT_TRUE(platform::ReadFileBytes(tmp / "prog.hex", before));
    const struct {
        const char* what;
        const char* fault;
        bool bAtConnect;  // injected before the connect, else between connect and download
        bool bErase;
        const char* text;  // in the output window or a box; "" for a failed connect
    } cases[] = {
        {"erase transfer", "fault W6 fail times=1", false, true, "*** Error: Flash Erase failed.\n"},
        {"write transfer", "fault W6 fail times=1", false, false, "*** Error: Flash Write Failed at 0000\n"},
        {"busy board", "fault W6 busy times=1", false, false, "Timed out waiting for the chip"},
        {"verify mismatch", "fault R6 corrupt times=2", false, false,
         "Flash Verify Failed!! Please download again!! ***"},
        {"whole-flash read", "fault R6 fail times=2", false, false, "*** Error: Flash Read Failed at 0000\n"},
        {"erase read-back", "fault R6 corrupt times=2", false, true, "*** Error: Flash Erase failed.\n"},
        {"chip ID", "poke nvr 0 7A 10 20", true, false, "The chip on the board is the OZ51F20"},
        {"ID read transfer", "fault R6 fail times=2", true, false, ""},  // the code read is sent twice
    };
    std::string strBoard;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NewSession();
        platform::ui::ClearJournal();
        session->m_bForceErase = c.bErase;
        Ctl("fault clear");
        bool bOk = false;
        if (c.bAtConnect) {
            PlaceId();
            Ctl(c.fault);
            bOk = !session->InitTarget() && session->PrepareDownloadImage();
            EXPECT_FALSE(bOk);
            platform::win::DispatchPostedMessages();
            ASSERT_FALSE(session->m_Messages.empty());
            EXPECT_EQ(HOST_MSG_DISCONNECTED, session->m_Messages.back().wParam);
        } else {
            ASSERT_TRUE(Connect()) << Seen();
            strBoard = session->GetOzDriver()->GetCurrentBoardId();
            Ctl(c.fault);
            bOk = session->InitDevFlash() == 0 && session->FlashLoad() == 0;
            EXPECT_FALSE(bOk);
        }
        std::string why;
        EXPECT_EQ(c.bAtConnect ? eDownloadJournalNone : eDownloadJournalRead, ReadDownloadJournal(strBoard, why));
        EXPECT_NE(std::string::npos, Seen().find(c.text)) << Seen();
        if (c.bErase)
            session->StopTarget();  // a failed erase leaves the target to the IDE's disconnect
        EXPECT_EQ(nullptr, session->GetRomImage());
        EXPECT_EQ(0, session->m_bFlashOutput);
        std::string after;
        ASSERT_TRUE(platform::ReadFileBytes(tmp / "prog.hex", after));
        EXPECT_EQ(before, after);

        Ctl("fault clear");
        NewSession();
        session->m_bForceErase = c.bErase;
        PlaceId();
        EXPECT_TRUE(session->DownloadCommand()) << Seen();
        EXPECT_EQ(eDownloadJournalNone, ReadDownloadJournal(strBoard, why));
    }
}

// The journal a connect reads: the board's own, whole; no file, or another board's of the same name,
// is none; anything else at its place is taken as a download that did not finish. A journal that
// cannot be written lets the download go on, and the IDE's output says so.
TEST_F(Download, TheDownloadJournalOfABoard)
{
    const std::string board = "sim:/some/board.sock";
    const std::string path = DownloadJournalPath(board);
    ASSERT_FALSE(path.empty());
    const struct {
        const char* what;
        const char* text;  // null: no file
        DownloadJournalState state;
    } cases[] = {
        {"no file", nullptr, eDownloadJournalNone},
        {"the board's", "Halvorin download journal 1\nboard sim:/some/board.sock\n", eDownloadJournalRead},
        {"another board's", "Halvorin download journal 1\nboard sim:/other.sock\n", eDownloadJournalNone},
        {"cut short", "Halvorin download jour", eDownloadJournalMalformed},
        {"empty", "", eDownloadJournalMalformed},
        {"another header", "Halvorin download journal 2\nboard sim:/some/board.sock\n", eDownloadJournalMalformed},
        {"lines after the board", "Halvorin download journal 1\nboard sim:/other.sock\nx\n", eDownloadJournalMalformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::RemoveFile(path);
        if (c.text) {
            ASSERT_TRUE(platform::WriteFileBytes(path, c.text));
        }
        std::string why;
        EXPECT_EQ(c.state, ReadDownloadJournal(board, why));
        EXPECT_EQ(c.state == eDownloadJournalMalformed, !why.empty());
    }
    EXPECT_TRUE(BeginDownloadJournal(board));
    std::string why;
    EXPECT_EQ(eDownloadJournalRead, ReadDownloadJournal(board, why));
    EXPECT_EQ(eDownloadJournalNone, ReadDownloadJournal("sim:/other.sock", why));
    EndDownloadJournal(board);
    EXPECT_FALSE(platform::EntryExists(path));
    EXPECT_FALSE(BeginDownloadJournal("two\nlines"));

    // A state folder that is a file: no journal, and the download completes all the same.
    ASSERT_TRUE(platform::WriteFileBytes(tmp / "no-folder", "a file"));
    ::setenv("XDG_STATE_HOME", (tmp / "no-folder").c_str(), 1);
    PlaceId();
    EXPECT_TRUE(session->DownloadCommand()) << Seen();
    EXPECT_TRUE(Contains("The download goes on without its journal: the user's state folder cannot be written. If "
                         "it is cut short, the next connect cannot tell.\n"))
        << Seen();
}

// The attempts are tried quietly; the box comes once, when they are over.
TEST_F(Download, AnIdThatDoesNotMatchStopsTheConnect)
{
    session->m_Settings.READID_RETRY_COUNT = 3;
    session->m_Settings.READID_DELAY_TIME = 250;
    PlaceId("7A 10 20");  // an OZ51F20 on the board
    EXPECT_FALSE(session->DownloadCommand());
    EXPECT_EQ(1u, session->m_Boxes.size());
    EXPECT_EQ(2u, clock.SleepCount()) << "two waits between three attempts";
    EXPECT_EQ(500u, clock.SleptMs());
    EXPECT_NE(std::string::npos, session->m_Boxes[0].find("OZ51F20")) << session->m_Boxes[0];
}

TEST_F(Download, VerifyFailureAtAddressZeroIsNotSuccess)
{
    // The IDE's segments: one at 0 that the board will read back wrong.
    session->SetSegments({{0x0000, {0x02, 0x01, 0x00}}, {0x0100, {0x75, 0x81, 0x07}}});
    session->m_bDownloadRequested = 0;
    ASSERT_TRUE(Connect()) << Seen();
    Ctl("fault R6 corrupt");
    ASSERT_EQ(0, session->InitDevFlash());
    const int r = session->FlashLoad();
    EXPECT_NE(0, r);
    EXPECT_EQ(static_cast<int>(0xFF000000u), r);
    EXPECT_TRUE(Contains("Flash Verify Failed!!"));
}

TEST_F(Download, WithoutTheVerifyBitNothingIsVerifiedOrConfigured)
{
    session->m_Options.dwOptFlags = 0x300;
    session->SetSegments({{0x0100, {0x75, 0x81, 0x07, 0x80, 0xFE}}});
    session->m_bDownloadRequested = 0;
    ASSERT_TRUE(Connect()) << Seen();
    ASSERT_EQ(0, session->InitDevFlash());
    Ctl("counters reset");
    EXPECT_EQ(0, session->FlashLoad());
    EXPECT_TRUE(Contains("Flash Write Done: 5 bytes programmed.\n"));
    EXPECT_FALSE(Contains("verified"));
    EXPECT_EQ("\x75\x81\x07\x80\xFE", Dump("code", 0x100, 5));
    EXPECT_NE(std::string::npos, board.Ctl(0, "counters").find("W22=1"));  // the final reset
    EXPECT_EQ(nullptr, session->GetRomImage());
}

// A file from another tool: a segment address of 0 and a start address beside four data bytes, and two
// records that give two of them twice. The download writes the four bytes once each, and the reset
// vector, which the file never gives, keeps what the chip held.
TEST_F(Download, AddressRecordsAndRepeatedBytesWriteOnlyTheFilesBytes)
{
    ASSERT_TRUE(platform::WriteTextFile(tmp / "prog.hex",
                                        ":020000020000FC\n"
                                        ":02010000758107\n"
                                        ":04010000758107807E\n"
                                        ":0400000300000100F8\n"
                                        ":00000001FF\n"));
    PlaceId();
    Ctl("poke code 0 02 01 00");
    ASSERT_TRUE(session->DownloadCommand()) << Seen();
    EXPECT_TRUE(Contains("Flash Write Done: 4 bytes programmed.\n")) << Seen();
    EXPECT_TRUE(Contains("Flash Verify Done: 4 bytes verified.\n")) << Seen();
    EXPECT_EQ("\x75\x81\x07\x80", Dump("code", 0x100, 4));
    EXPECT_EQ(std::string("\x02\x01\x00", 3), Dump("code", 0, 3));
}

TEST_F(Download, ALoadWithoutEraseLeavesTheTargetConnected)
{
    session->SetSegments({{0x0100, {0x01, 0x02}}});
    session->m_bDownloadRequested = 0;
    ASSERT_TRUE(Connect()) << Seen();
    EXPECT_EQ(0, session->FlashLoad());
    EXPECT_NE(nullptr, session->GetRomImage());
    EXPECT_EQ(0, session->m_nOptionSaves);
    session->StopTarget();
}

TEST_F(Download, TheOZ51F40DownloadsOnItsOwnBoard)
{
    // Three option bytes: the configuration word at the top of flash reads stable after three reads;
    // the description names the chip's ICE board.
    CSimBoards f40{{ShippedProfile("OZ51F40")}};
    ASSERT_TRUE(f40.Ready());
    ::setenv("HALVORIN_BOARDS", f40.BoardList().c_str(), 1);
    session = std::make_unique<CFlashTestSession>();
    ASSERT_TRUE(session->SetUpChip("OZ51F40"));
    ASSERT_EQ(3u, session->m_Chip.IapOptionIndex);
    ASSERT_STREQ("POMRA-51A", session->m_Chip.ICE_NAME);
    session->ConnectIde();
    session->m_strOutputBase = tmp / "prog";
    EXPECT_TRUE(session->DownloadCommand()) << Seen();
    EXPECT_EQ(2u, clock.SleepCount()) << "three equal configuration reads, 200 ms apart";
    EXPECT_TRUE(Contains("bytes verified")) << Seen();
}

// The OZ51F40's 12K page lock keeps 0x4000-0x7FFF out of flash. A program with code there (a record
// srec_cat added at 0x5000) is refused at the connect, before the erase, with the range and the setting;
// the IDE's segments there fail the load instead of counting as programmed and verified. In End-4K mode
// the same program downloads whole.
TEST_F(Download, TheTwelveKPageLockRefusesCodePastItsEnd)
{
    UseShippedBoard("OZ51F40");
    const std::string cmd = "srec_cat -disable-sequence-warnings '" + kSample +
        "' -intel -generate 0x5000 0x5004 -constant 0xA5 -o '" + (tmp / "prog.hex") + "' -intel";
    ASSERT_EQ(0, std::system(cmd.c_str())) << "srec_cat is missing (Debian package srecord)";
    auto newSession = [&](bool bLock12K) {
        session = std::make_unique<CFlashTestSession>();
        ASSERT_TRUE(session->SetUpChip("OZ51F40"));
        session->ConnectIde();
        session->m_strOutputBase = tmp / "prog";
        session->m_bPageLock12K = bLock12K;
        session->m_bPageLockEnd4K = !bLock12K;
        session->m_bForceErase = 1;
    };
    const std::string flashBefore = Dump("code", 0, 0x8000);
    newSession(true);
    EXPECT_FALSE(session->DownloadCommand());
    ASSERT_EQ(1u, session->m_Boxes.size()) << Seen();
    EXPECT_NE(std::string::npos, session->m_Boxes[0].find("0x4000-0x7FFF")) << session->m_Boxes[0];
    EXPECT_NE(std::string::npos, session->m_Boxes[0].find("FUNC_PAGE_LOCK_WITH_12K")) << session->m_Boxes[0];
    EXPECT_EQ(flashBefore, Dump("code", 0, 0x8000)) << "nothing erased or written";

    // The IDE's segments, as a chip that writes single bytes takes them.
    newSession(true);
    session->m_Chip.bWriteWord = 0;
    session->m_bDownloadRequested = 0;
    session->SetSegments({{0x0100, {0x75, 0x81, 0x07}}, {0x5000, {0xA5, 0xA5}}});
    std::string sample;
    ASSERT_TRUE(platform::ReadFileBytes(kSample, sample));
    ASSERT_TRUE(platform::WriteFileBytes(tmp / "prog.hex", sample));
    ASSERT_TRUE(!session->InitTarget() && session->PrepareDownloadImage()) << Seen();
    ASSERT_EQ(0, session->InitDevFlash());
    EXPECT_NE(0, session->FlashLoad()) << Seen();
    EXPECT_TRUE(Contains("*** Error: Flash Write Failed at 5000\n")) << Seen();
    EXPECT_FALSE(Contains("programmed")) << Seen();
    EXPECT_EQ(std::string(2, '\0'), Dump("code", 0x5000, 2)) << "the erase's zeros stay";

    ASSERT_EQ(0, std::system(cmd.c_str()));
    newSession(false);
    EXPECT_TRUE(session->DownloadCommand()) << Seen();
    EXPECT_EQ(std::string(4, '\xA5'), Dump("code", 0x5000, 4));  // srec_cat's range ends before 0x5004
}

// The on-chip CRC16 in the code image (Write2InfoRom 0) lies past the code end, at 0x3FF6/0x3FF7 on the
// OZ51F20: every way of downloading writes and verifies it, so the chip's own check at reset (CRC-16/MODBUS
// over its flash below the last 256 bytes) finds the program it holds.
TEST_F(Download, TheOnChipCrc16InTheCodeImageIsWrittenInEveryMode)
{
    UseShippedBoard("OZ51F20");
    const struct {
        const char* what;
        bool bHexBlocks;  // the driver's own download (the HEX file's blocks), else the IDE's (the code image)
        bool bDebugging;
    } cases[] = {{"the IDE's download", false, false},
                 {"the debug page's download", true, false},
                 {"the IDE's download while debugging", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NewCrc16Session();
        ASSERT_FALSE(HasFatalFailure());
        session->m_bForceErase = 1;
        session->m_bDownloadOnly = c.bDebugging ? FALSE : TRUE;
        if (c.bHexBlocks) {
            ASSERT_TRUE(session->DownloadCommand()) << Seen();
        } else {
            session->m_bDownloadRequested = 0;
            session->SetSegments({{0x0100, {0x75, 0x81, 0x07}}});
            ASSERT_TRUE(!session->InitTarget() && session->PrepareDownloadImage()) << Seen();
            ASSERT_EQ(0, session->InitDevFlash());
            ASSERT_EQ(0, session->FlashLoad()) << Seen();
        }
        const std::string flash = Dump("code", 0, 0x4000);
        ASSERT_EQ(0x4000u, flash.size());
        const WORD crc = Crc16Modbus(reinterpret_cast<const BYTE*>(flash.data()), 0x4000 - 256);
        EXPECT_EQ(crc & 0xFF, static_cast<BYTE>(flash[0x3FF6]));
        EXPECT_EQ(crc >> 8, static_cast<BYTE>(flash[0x3FF7]));
        EXPECT_EQ(session->m_BurnFileMaker.m_byCrc16Low, static_cast<BYTE>(flash[0x3FF6]));
        EXPECT_EQ(session->m_BurnFileMaker.m_byCrc16High, static_cast<BYTE>(flash[0x3FF7]));
        EXPECT_TRUE(Contains("bytes verified")) << Seen();
    }
}

// While debugging the connect writes the CRC16 into the chip: a board that refuses it fails the connect.
TEST_F(Download, ACrc16TheBoardRefusesWhileDebuggingFailsTheConnect)
{
    UseShippedBoard("OZ51F20");
    NewCrc16Session();
    ASSERT_FALSE(HasFatalFailure());
    session->m_bDownloadOnly = FALSE;
    session->m_bDownloadRequested = 0;
    session->SetSegments({{0x0100, {0x75, 0x81, 0x07}}});
    // The CRC16 is the last code write of the connect.
    const auto codeWrites = [this] {
        bool bOk = false;
        const std::string counters = pBoard->Ctl(0, "counters", &bOk);
        const auto at = counters.find("W6=");
        return at == std::string::npos ? 0 : std::atoi(counters.c_str() + at + 3);
    };
    ASSERT_FALSE(session->InitTarget()) << Seen();
    Ctl("counters reset");
    ASSERT_TRUE(session->PrepareDownloadImage()) << Seen();
    const int nWrites = codeWrites();
    ASSERT_GT(nWrites, 0);
    session->StopTarget();
    Ctl("poke code 0x3FF6 FF FF");
    ASSERT_FALSE(session->InitTarget()) << Seen();
    Ctl(platform::Format("fault W6 fail after=%d times=1", nWrites - 1));
    EXPECT_FALSE(session->PrepareDownloadImage()) << Seen();
    bool bListed = false;
    EXPECT_EQ("", pBoard->Ctl(0, "fault list", &bListed)) << "the CRC16 was written";
    ASSERT_EQ(1u, session->m_Boxes.size()) << Seen();
    EXPECT_NE(std::string::npos, session->m_Boxes[0].find("CRC16")) << session->m_Boxes[0];
    EXPECT_EQ("\xFF\xFF", Dump("code", 0x3FF6, 2));
}

TEST_F(Download, TwoOptionBytesReadStableAndKeepTheChipsTrim)
{
    // The OZ51F20 on its own board, debugging: its configuration word at the top of flash holds the
    // chip's oscillator trim in the low five bits of byte 0.
    CSimBoards f20{{ShippedProfile("OZ51F20")}};
    ASSERT_TRUE(f20.Ready());
    ::setenv("HALVORIN_BOARDS", f20.BoardList().c_str(), 1);
    bool bPoked = false;
    f20.Ctl(0, "poke code 0x3FFE 15 03", &bPoked);
    ASSERT_TRUE(bPoked);
    session = std::make_unique<CFlashTestSession>();
    ASSERT_TRUE(session->SetUpChip("OZ51F20"));
    session->ConnectIde();
    session->m_strOutputBase = tmp / "prog";
    session->m_bDownloadOnly = FALSE;
    ASSERT_TRUE(!session->InitTarget() && session->PrepareDownloadImage()) << Seen();
    EXPECT_EQ(0x15, session->m_ExpectedCfg[0]);
    EXPECT_EQ(0x03, session->m_ExpectedCfg[1]);
    EXPECT_EQ(2u, clock.SleepCount()) << "three equal reads, 200 ms apart";
    // Byte 0: the project's upper three bits, the chip's trim; byte 1 through the ICE masks with the
    // ATK bit set. Both bytes are written.
    const CIcInfo& chip = session->m_Chip;
    const BYTE expected[2] = {static_cast<BYTE>((chip.SYSCFG[0] & 0xE0) | 0x15), 0x0B};
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(expected), 2),
              f20.Ctl(0, platform::Format("dump code 0x%X 2", chip.OPT_SADDR)));
    session->StopTarget();
}

// A configuration read that fails during the download, or that the board answers with an error code or
// with bytes it did not read: the chip's oscillator trim (low five bits of byte 0 on the OZ51F20) is
// merged from those bytes and written for good, so the download fails, names the address, and leaves
// the configuration as it was.
TEST_F(Download, AConfigurationThatCannotBeReadFailsTheDownloadAndKeepsTheTrim)
{
    CSimBoards f20{{ShippedProfile("OZ51F20")}};
    ASSERT_TRUE(f20.Ready());
    ::setenv("HALVORIN_BOARDS", f20.BoardList().c_str(), 1);
    auto ctl = [&](const std::string& command) {
        bool bOk = false;
        const std::string answer = f20.Ctl(0, command, &bOk);
        EXPECT_TRUE(bOk) << command;
        return answer;
    };
    const struct {
        const char* what;
        bool bWholeFlash;   // a 64 KB flash whose configuration word lies in the whole-flash read
        int nReadFromEnd;   // the pair of code reads hit, counted back from the last of a good download
        int nIntoPair;      // the read of that pair the fault starts at
        const char* fault;  // with %d the exchanges let through
    } cases[] = {
        {"failed transfers", false, 3, 0, "fault R6 fail after=%d times=2"},
        {"an error code", false, 3, 1, "fault R6 error 3 after=%d times=1"},
        {"bytes the board did not read", false, 3, 1, "fault R6 nohalt after=%d times=1"},
        {"the whole-flash read", true, 3, 0, "fault R6 fail after=%d times=2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DWORD nOpt = c.bWholeFlash ? 0xFFFE : 0x4000;
        auto download = [&](int nFailAfter) {
            ctl("fault clear");
            // The configuration word where the connect reads it (the top of flash) and at OPT_SADDR.
            ctl("poke code 0x3FFE 15 03");
            ctl(platform::Format("poke code 0x%X 15 03", nOpt));
            session = std::make_unique<CFlashTestSession>();
            EXPECT_TRUE(session->SetUpChip("OZ51F20"));
            session->ConnectIde();
            session->m_strOutputBase = tmp / "prog";
            CIcInfo& chip = session->m_Chip;
            if (c.bWholeFlash) {
                chip.unFlashSize = 0x10000;
                chip.unCodeEndAddr = 0xFFEF;
                chip.OPT_SADDR = nOpt;
                session->SetSegments({{0x0100, {0x75, 0x81, 0x07}}});
            } else {
                session->m_bDownloadRequested = 1;
            }
            EXPECT_TRUE(!session->InitTarget() && session->PrepareDownloadImage()) << Seen();
            EXPECT_EQ(0, session->InitDevFlash());
            ctl("counters reset");
            if (nFailAfter >= 0)
                ctl(platform::Format(c.fault, nFailAfter));
            return session->FlashLoad();
        };

        ASSERT_EQ(0, download(-1)) << Seen();
        const std::string counters = ctl("counters");
        const size_t nR6 = counters.find("R6=");
        ASSERT_NE(std::string::npos, nR6) << counters;
        const int nReads = std::atoi(counters.c_str() + nR6 + 3);
        ASSERT_GE(nReads, 2 * c.nReadFromEnd);

        const int r = download(nReads - 2 * c.nReadFromEnd + c.nIntoPair);
        EXPECT_EQ(std::string::npos, ctl("fault list").find("R6")) << "the read was made and failed";
        EXPECT_EQ(static_cast<int>(nOpt), r);
        EXPECT_TRUE(Contains(platform::Format("*** Error: Flash Read Failed at %04X\n", static_cast<unsigned>(nOpt))))
            << Seen();
        EXPECT_FALSE(Contains("bytes verified")) << Seen();
        EXPECT_EQ(std::string("\x15\x03", 2), ctl(platform::Format("dump code 0x%X 2", nOpt)));
        session->StopTarget();
    }
    ::setenv("HALVORIN_BOARDS", board.BoardList().c_str(), 1);
}

}  // namespace

namespace {

TEST_F(Download, A64KChipIsVerifiedOverItsWholeFlash)
{
    // A whole-flash read of 64 KB must not shrink to nothing: the verify would then compare zeros.
    session->m_Chip.unFlashSize = 0x10000;
    session->m_Chip.unCodeEndAddr = 0xFFEF;
    session->m_Chip.OPT_SADDR = 0xFFFE;
    session->SetSegments({{0xFF00, std::vector<BYTE>(0xE0, 0xA5)}});
    session->m_bDownloadRequested = 0;
    ASSERT_TRUE(Connect()) << Seen();
    ASSERT_EQ(0, session->InitDevFlash());
    EXPECT_EQ(0, session->FlashLoad()) << Seen();
    EXPECT_TRUE(Contains("Flash Verify Done: 224 bytes verified.\n"));
    EXPECT_EQ(std::string(0xE0, '\xA5'), Dump("code", 0xFF00, 0xE0));
}

TEST_F(Download, AFailedBurnFileStopsTheLoad)
{
    for (BYTE status : {BYTE(11), BYTE(13)}) {
        NewSession();
        ASSERT_TRUE(Connect()) << Seen();
        session->SetBurnMakeStatus(status);
        ASSERT_EQ(0, session->InitDevFlash());
        EXPECT_NE(0, session->FlashLoad());
        EXPECT_TRUE(Contains(status == 11 ? "*** Error: IAP area error!\n" : "*** Error: On Chip CRC16 error!\n"));
        EXPECT_FALSE(Contains("programmed"));
    }
}

}  // namespace

namespace {

TEST_F(Download, ASegmentThatVerifiesOnTheThirdTryPasses)
{
    const std::string logPath = tmp / "main.log";
    ASSERT_TRUE(session->m_Log.Open(logPath.c_str(), "w"));
    session->m_Log.SetEnable(true);
    session->SetSegments({{0x0200, {0x11, 0x22, 0x33, 0x44}}});
    session->m_bDownloadRequested = 0;
    ASSERT_TRUE(Connect()) << Seen();
    ASSERT_EQ(0, session->InitDevFlash());
    // With the log on, FlashLoad first reads the configuration (two code reads of the same bytes),
    // then the whole flash (two); the segment's own reads come next, two per try.
    Ctl("fault R6 corrupt after=4 times=4");
    EXPECT_EQ(0, session->FlashLoad()) << Seen();
    session->m_Log.Close();
    std::string log;
    ASSERT_TRUE(platform::ReadFileBytes(logPath, log));
    EXPECT_NE(std::string::npos, log.find("Verify Retry 0"));
    EXPECT_NE(std::string::npos, log.find("Verify Retry 1"));
    EXPECT_EQ(std::string::npos, log.find("Verify Retry 2"));
}

}  // namespace

namespace {

TEST_F(Download, ADebugConnectWritesTheMonitorAndTheConfiguration)
{
    session->m_bDownloadOnly = FALSE;
    ASSERT_TRUE(Connect()) << Seen();
    std::string dv;
    ASSERT_TRUE(platform::ReadFileBytes(std::string(HX_DRIVER_DIR) + "/OZ51F60_DV.bin", dv));
    const CIcInfo& chip = session->m_Chip;
    ASSERT_GT(dv.size(), chip.EADDR_ICE);
    // The debug vector and the ICE monitor section come from the debug-vector image.
    EXPECT_EQ(dv.substr(chip.VECTOR, 3), Dump("code", chip.VECTOR, 3));
    const unsigned nIce = chip.EADDR_ICE - chip.SADDR_ICE + 1;
    EXPECT_EQ(dv.substr(chip.SADDR_ICE, nIce), Dump("code", chip.SADDR_ICE, nIce));
    // The configuration: the project's bytes through the ICE masks (the two-byte write is one byte
    // unless the chip asks for both).
    const BYTE* nmi = session->GetNmiImage();
    EXPECT_EQ(nmi[chip.OPT_SADDR + 1], static_cast<BYTE>(Dump("code", chip.OPT_SADDR, 2)[1]));
    EXPECT_EQ(static_cast<BYTE>((chip.SYSCFG[1] & chip.OPT_ICE_A[1]) | chip.OPT_ICE_O[1]), nmi[chip.OPT_SADDR + 1]);
    // The code image the debugger reads holds the chip's code below the configuration.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(session->GetPageImage()) + chip.SADDR_ICE, nIce),
              dv.substr(chip.SADDR_ICE, nIce));
    session->StopTarget();
}

}  // namespace

namespace {

TEST_F(Download, DownloadHexWritesTheFileOrNothing)
{
    platform::ui::ClearJournal();
    ASSERT_TRUE(platform::WriteTextFile(tmp / "bad.hex", ":0400000002001132B7\n:03010000AABBCC00\n:00000001FF\n"));
    Ctl("poke code 0x100 11 22 33");
    EXPECT_EQ(0, session->DownloadHex((tmp / "bad.hex").c_str(), true));
    EXPECT_EQ("\x11\x22\x33", Dump("code", 0x100, 3));  // a refused file writes nothing, not even the erase
    EXPECT_NE(std::string::npos, Seen().find("Download Failed!"));
    EXPECT_NE(std::string::npos, Seen().find("line 2: record checksum is wrong"));

    // The erase clears the code area up to the chip's code end, and nothing above it: the top block
    // and the option bytes stay.
    const CIcInfo& chip = session->m_Chip;
    const unsigned nCode = chip.unCodeEndAddr + 1;
    ASSERT_LT(nCode, 0x2000u);
    Ctl(platform::Format("poke code 0x%X 5A 5A", nCode - 2));
    const std::string top = "\xA5\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x15\x03";
    ASSERT_EQ(0x2000u - nCode, top.size());
    std::string pokeTop = platform::Format("poke code 0x%X", nCode);
    for (char b : top)
        pokeTop += platform::Format(" %02X", static_cast<BYTE>(b));
    Ctl(pokeTop);
    platform::ui::ClearJournal();
    EXPECT_EQ(1, session->DownloadHex(kSample.c_str(), true));
    EXPECT_NE(std::string::npos, Seen().find("Download Successful!"));
    const std::string expected = SrecImage();
    const std::string flash = Dump("code", 0, 0x2000);
    ASSERT_EQ(expected.size(), flash.size());
    EXPECT_EQ(expected.substr(0, nCode), flash.substr(0, nCode));
    EXPECT_EQ(top, flash.substr(nCode));

    // A download that fails after its erase leaves the board's journal, until one completes.
    ASSERT_FALSE(session->InitTarget());
    const std::string strBoard = session->GetOzDriver()->GetCurrentBoardId();
    session->StopTarget();
    std::string why;
    EXPECT_EQ(eDownloadJournalNone, ReadDownloadJournal(strBoard, why));
    Ctl("fault W6 fail after=1 times=1");
    EXPECT_EQ(0, session->DownloadHex(kSample.c_str(), true));
    EXPECT_EQ(eDownloadJournalRead, ReadDownloadJournal(strBoard, why));
    EXPECT_EQ(1, session->DownloadHex(kSample.c_str(), true));
    EXPECT_EQ(eDownloadJournalNone, ReadDownloadJournal(strBoard, why));
}

}  // namespace

namespace {

// Chips that write whole 4-byte words: each block is widened to the unit, the reserved bytes go back
// from the image, and the final configuration is one write of a word at OPT_SADDR - 2, not compared.
TEST_F(Download, AFourByteUnitChipWritesWholeWordsAndItsConfigurationOnce)
{
    const std::string logPath = tmp / "main.log";
    ASSERT_TRUE(session->m_Log.Open(logPath.c_str(), "w"));
    session->m_Log.SetEnable(true);
    CIcInfo& chip = session->m_Chip;
    chip.bWriteWord = 1;
    chip.nWriteWordUnit = 4;
    session->m_bForceErase = 1;
    PlaceId();
    ASSERT_TRUE(session->DownloadCommand()) << Seen();
    session->m_Log.Close();

    const std::string expected = SrecImage();
    const std::string flash = Dump("code", 0, 0x2000);
    ASSERT_EQ(expected.size(), flash.size());
    for (unsigned a = 0; a <= chip.unCodeEndAddr; ++a) {
        if (a >= chip.VECTOR && a < chip.VECTOR + 5)
            EXPECT_EQ(0x32, static_cast<BYTE>(flash[a])) << std::hex << a;
        else
            ASSERT_EQ(expected[a], flash[a]) << std::hex << a;
    }
    const std::string word = Dump("code", chip.OPT_SADDR - 2, 4);
    EXPECT_EQ(std::string("\0\0\0", 3) + static_cast<char>(chip.SYSCFG[1]), word);

    std::string log;
    ASSERT_TRUE(platform::ReadFileBytes(logPath, log));
    const size_t nAt = log.find("Final Write System config");
    ASSERT_NE(std::string::npos, nAt);
    EXPECT_EQ(std::string::npos, log.find("Final Write System config", nAt + 1));
    EXPECT_EQ(std::string::npos, log.find("Final Write System config : "));

    // The word's read-back decides nothing: a download whose last code read (that read-back) fails
    // still succeeds.
    const auto Download4 = [&] {
        NewSession();
        session->m_Chip.bWriteWord = 1;
        session->m_Chip.nWriteWordUnit = 4;
        session->m_bForceErase = 1;
        PlaceId();
        return session->DownloadCommand();
    };
    Ctl("counters reset");
    ASSERT_TRUE(Download4()) << Seen();
    const std::string counters = board.Ctl(0, "counters");
    const size_t nR6 = counters.find("R6=");
    ASSERT_NE(std::string::npos, nR6) << counters;
    const int nReads = std::atoi(counters.c_str() + nR6 + 3);
    ASSERT_GT(nReads, 2);
    Ctl(platform::Format("fault R6 fail after=%d times=1", nReads - 1));
    EXPECT_TRUE(Download4()) << Seen();
    EXPECT_EQ(std::string::npos, board.Ctl(0, "fault list").find("R6")) << "the read-back was made and failed";
}

TEST_F(Download, AnOptionAreaOverEightBytesIsWrittenWithoutAConfigurationRead)
{
    // Download only: no configuration read (no sleeps, no VBG check), yet the debug vector, the ICE
    // section and the option area are written, into the code area and not the information area that
    // the ID read selected.
    CIcInfo& chip = session->m_Chip;
    chip.IapOptionIndex = 9;
    ASSERT_TRUE(Connect()) << Seen();
    EXPECT_EQ(0u, clock.SleepCount());
    std::string dv;
    ASSERT_TRUE(platform::ReadFileBytes(std::string(HX_DRIVER_DIR) + "/OZ51F60_DV.bin", dv));
    EXPECT_EQ(dv.substr(chip.VECTOR, 3), Dump("code", chip.VECTOR, 3));
    const unsigned nIce = chip.EADDR_ICE - chip.SADDR_ICE + 1;
    EXPECT_EQ(dv.substr(chip.SADDR_ICE, nIce), Dump("code", chip.SADDR_ICE, nIce));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(chip.OPT_ICE), 8) + '\0', Dump("code", chip.OPT_SADDR, 9));
    EXPECT_EQ("\x7A\x10\x01", Dump("nvr", 0, 3));
    EXPECT_NE(dv.substr(chip.VECTOR, 3), Dump("nvr", chip.VECTOR, 3));
    session->StopTarget();
}

// The debug-vector file holds the code space up to the end of the ICE monitor (0x1DFF on the OZ51F60)
// and fits the chip's 8 KB: an empty, short or larger file is refused with its name and the sizes
// expected, before anything is written to the chip.
TEST_F(Download, ADebugVectorFileOfTheWrongSizeIsRefused)
{
    const struct {
        unsigned size;
        bool bAccepted;
    } cases[] = {{0, false}, {0x1DFF, false}, {0x1E00, true}, {0x2000, true}, {0x2001, false}, {0x8001, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        NewSession();
        session->m_bDownloadOnly = FALSE;
        const std::uint64_t nSleeps = clock.SleepCount();
        platform::ScopedTempFolder drv{"hxdrv"};
        ASSERT_TRUE(platform::WriteFileBytes(drv / "OZ51F60_DV.bin", std::string(c.size, '\x5A')));
        session->m_strDriverFolder = drv.Path();
        Ctl("poke code 0x7B FF FF FF");
        Ctl("counters reset");
        EXPECT_EQ(c.bAccepted, Connect()) << Seen();
        const DWORD v = session->m_Chip.VECTOR;
        if (c.bAccepted) {
            EXPECT_EQ("\x5A\x5A\x5A", Dump("code", v, 3));
            EXPECT_EQ(2u, clock.SleepCount() - nSleeps) << "the configuration was read";
        } else {
            ASSERT_EQ(1u, session->m_Boxes.size()) << Seen();
            EXPECT_EQ(platform::Format("The debug-vector file %s has %u bytes; 7680 to 8192 bytes (0x1E00 to 0x2000) "
                                       "were expected: the code space from 0 to the end of the ICE monitor at "
                                       "0x1DFF, within the chip's flash.",
                                       (drv / "OZ51F60_DV.bin").c_str(), c.size),
                      session->m_Boxes[0]);
            EXPECT_EQ("\xFF\xFF\xFF", Dump("code", v, 3));
            EXPECT_EQ(std::string::npos, board.Ctl(0, "counters").find("W6=")) << "nothing written";
        }
        session->StopTarget();
    }
}

TEST_F(Download, TheIdesEraseBitCountsOnlyWithForceErase)
{
    ASSERT_TRUE(Connect()) << Seen();
    Ctl("poke code 0x100 11 22");
    session->m_Options.dwOptFlags = 0x700;
    EXPECT_EQ(0, session->InitDevFlash());
    EXPECT_EQ(0x600u, session->m_Options.dwOptFlags);
    EXPECT_EQ(1, session->m_bFlashOutput);
    EXPECT_EQ("\x11\x22", Dump("code", 0x100, 2));

    session->m_bForceErase = 1;
    session->m_Options.dwOptFlags = 0x600;
    EXPECT_EQ(0, session->InitDevFlash());
    EXPECT_EQ(0x700u, session->m_Options.dwOptFlags);
    EXPECT_EQ(std::string(2, '\0'), Dump("code", 0x100, 2));
    session->StopTarget();
}

TEST_F(Download, AFailedEraseEndsTheDownloadCommandBeforeTheLoad)
{
    session->m_bForceErase = 1;
    PlaceId();
    Ctl("fault W6 fail times=1");
    EXPECT_FALSE(session->DownloadCommand());
    EXPECT_TRUE(Contains("*** Error: Flash Erase failed.\n")) << Seen();
    EXPECT_FALSE(Contains("programmed"));
    EXPECT_EQ(0, session->m_nOptionSaves);  // the load saves the options at its end
    session->StopTarget();
}

TEST_F(Download, NoBurnFileDoesNotStopTheLoad)
{
    ASSERT_TRUE(Connect()) << Seen();
    session->SetBurnMakeStatus(0);
    ASSERT_EQ(0, session->InitDevFlash());
    EXPECT_EQ(0, session->FlashLoad()) << Seen();
    EXPECT_TRUE(Contains("bytes programmed.\n"));
    EXPECT_TRUE(Contains("bytes verified.\n"));
}

}  // namespace

namespace {

// The box of a refused chip ID, by the two settings (one box after the attempts). The ID's chip, when
// its own IDs take it, gives its EV board and is named with the project's chip; otherwise the box gives
// the ID with the hint at the signal, or that no chip answered.
TEST_F(Download, TheIdMismatchBoxNamesTheBoardsChipAndTheProjects)
{
    auto text = [&](const char* key) {
        EXPECT_FALSE(session->MessageText(key).empty()) << key;
        return session->MessageText(key);
    };
    auto other = [&](const char* chip) {
        return platform::Format("The chip on the board is the %s, but the project is for the OZ51F60. Select the %s "
                                "as the project's device, or use a board with the OZ51F60.",
                                chip, chip);
    };
    const std::string kFixed = "ID mismatch. Please recheck EV board or MivoC selected device.\n";
    const struct {
        const char* id;
        bool bShowId;
        bool bLanguage;
        bool bSharedId;  // the OZ51F20 lists 7A1040 among its other IDs: it and the OZ51F40 claim it
        std::string expected;
    } cases[] = {
        // An OZ51F20 answers (the ID's owner by the rules), or an OZ51F40 (by its own rule): its EV board
        // in the message table's words, or the fixed ones, and the chip named.
        {"7A 10 20", true, true, false, text("IDMismatch_EVBoard") + " EV51F20\n" + other("OZ51F20")},
        {"7A 10 20", false, false, false, kFixed + "EV Board is EV51F20.\n" + other("OZ51F20")},
        {"7A 10 40", true, true, false, text("IDMismatch_EVBoard") + " EV51F40\n" + other("OZ51F40")},
        {"7A 10 40", true, true, true, text("IDMismatch_MultiEVBoard") + " EV51F40, EV51F20.\n" + other("OZ51F20")},
        // An ID that no other chip's own IDs take (the OZ51F60 refuses the one its entry names): the ID,
        // when the settings show it.
        {"7A 10 60", true, true, false, text("IDMismatch_ErrCode") + "7A1060\n" + text("SignalUnstable")},
        {"7A 10 60", true, false, false, kFixed + "Error code: 7A1060"},
        {"7A 10 60", false, true, false, text("IDMismatch")},
        {"7A 10 60", false, false, false, kFixed},
        // No chip at all.
        {"FF FF FF", true, false, false, text("NoChip")},
        {"00 00 00", true, true, false, text("NoChip")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << (c.bShowId ? " shown" : "") << (c.bLanguage ? " table" : "")
                                        << (c.bSharedId ? " shared" : ""));
        NewSession();
        session->m_Settings.READID_RETRY_COUNT = 1;
        session->m_Settings.bShowIdWhileCheckId = c.bShowId;
        session->m_Settings.UseLanguageXml = c.bLanguage;
        if (c.bSharedId) {
            CSafeVector<ChipListItem>& list = session->m_Chip.ChipList;
            for (int i = 0; i < list.GetSize(); ++i) {
                if (list.GetPointerAt(i)->strName == "OZ51F20")
                    list.GetPointerAt(i)->OthersIDs.Add(0x7A1040);
            }
        }
        PlaceId(c.id);
        ASSERT_FALSE(session->InitTarget());
        EXPECT_FALSE(session->m_FlashCtrl.CheckID());
        ASSERT_EQ(1u, session->m_Boxes.size());
        EXPECT_EQ(c.expected, session->m_Boxes[0]);
        session->StopTarget();
    }
}

}  // namespace
