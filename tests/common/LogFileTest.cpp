/*
 * Tests CLogFile, OpenMainLog and CTickLog by reading back the bytes each one writes. CLogFile
 * writes only when it is open and switched on. Text mode "w" turns "\n" into "\r\n", while "wb"
 * keeps bytes as they are. OpenMainLog falls back to a private folder under XDG_STATE_HOME and
 * refuses a link planted there. CTickLog runs against a FakeClock, so its tick values are exact.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "TestEnv.h"
#include "common/LogFile.h"
#include "platform/Clock.h"
#include "platform/SystemInfo.h"
#include "platform/TempFolder.h"
#include "platform/TextFile.h"

namespace {
// The read result is ignored, so a missing file gives "".
std::string Bytes(const std::string& path)
{
    std::string s;
    platform::ReadFileBytes(path, s);
    return s;
}
}  // namespace

TEST(LogFile, WritesOnlyWhenOpenAndSwitchedOn)
{
    platform::ScopedTempFolder tmp;
    std::string path = tmp / "a.log";
    CLogFile log;
    // Nothing is written while the log is closed, nor while it is open but not switched on.
    log.LogPrintf("dropped %d\n", 1);  // closed
    ASSERT_TRUE(log.Open(path.c_str(), "w"));
    log.LogPrintf("dropped %d\n", 2);  // switched off
    // SetEnable returns the log, so a call can be chained onto it.
    log.SetEnable(true).LogPrintf("int COzmiInfo::FlashLoad() %s\n", "Exit");
    // LogString writes its text as it stands, so "100%" is not read as a conversion.
    log.LogString("100% plain\n");
    log.Close();
    log.LogString("after close\n");
    // Text mode "w" turned each "\n" into "\r\n".
    EXPECT_EQ(Bytes(path), "int COzmiInfo::FlashLoad() Exit\r\n100% plain\r\n");
}

TEST(LogFile, HexDumpLayout)
{
    platform::ScopedTempFolder tmp;
    std::string path = tmp / "hex.log";
    CLogFile log;
    ASSERT_TRUE(log.Open(path.c_str(), "wb"));
    log.SetEnable(true);
    // A null buffer with length 0 writes only a newline.
    log.LogHexDump(nullptr, 0);
    // 17 bytes give one full row of 16 and a second row at offset 0010. The last value is 0xF0 +
    // 16 = 256, which becomes 0x00 in an unsigned char.
    unsigned char bytes[17];
    for (int i = 0; i < 17; ++i)
        bytes[i] = static_cast<unsigned char>(0xF0 + i);
    log.LogHexDump(bytes, 17);
    log.Close();
    EXPECT_EQ(Bytes(path),
              "\n"
              "\n0000: 0xF0 0xF1 0xF2 0xF3 0xF4 0xF5 0xF6 0xF7 0xF8 0xF9 0xFA 0xFB 0xFC 0xFD 0xFE 0xFF"
              "\n0010: 0x00\n");
}

TEST(LogFile, LongLinesAreCutAndReopenClosesTheFirst)
{
    platform::ScopedTempFolder tmp;
    CLogFile log;
    log.SetEnable(true);
    ASSERT_TRUE(log.Open((tmp / "1.log").c_str(), "wb"));
    std::string big(3000, 'x');
    // 3000 characters come out as 2047, the most one formatted write produces. "wb" keeps them
    // free of added bytes.
    log.LogPrintf("%s", big.c_str());
    // Opening a second file closes the first, so 1.log can be read whole right away.
    ASSERT_TRUE(log.Open((tmp / "2.log").c_str(), "wb"));  // the first file is complete now
    EXPECT_EQ(Bytes(tmp / "1.log"), std::string(2047, 'x'));
    log.LogString("second");
    log.Close();
    EXPECT_EQ(Bytes(tmp / "2.log"), "second");
    // A failed open leaves the log closed.
    EXPECT_FALSE(log.Open((tmp / "no/dir/3.log").c_str(), "w"));
    EXPECT_FALSE(log.IsOpen());
}

TEST(LogFile, MainLogFallsBackToTheUsersOwnFolder)
{
    platform::ScopedTempFolder tmp;
    CLogFile log;
    // When the base's folder exists, the log is the base plus ".log".
    ASSERT_TRUE(OpenMainLog(log, tmp / "Blinky"));
    EXPECT_EQ(log.GetPath(), tmp / "Blinky.log");

    // The fallback: no output base that works, and a link planted at the fallback name is refused.
    std::string state = tmp / "state";
    ASSERT_EQ(::mkdir(state.c_str(), 0700), 0);
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    ASSERT_TRUE(OpenMainLog(log, tmp / "missing/Blinky"));
    EXPECT_EQ(log.GetPath(), state + "/halvorin/mivo.log");
    struct stat st { };
    ASSERT_EQ(::stat((state + "/halvorin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    log.Close();
    ::unlink((state + "/halvorin/mivo.log").c_str());
    ASSERT_TRUE(platform::WriteFileBytes(tmp / "victim", "keep"));
    // A link planted at the fallback name pointing to another file must make OpenMainLog fail and
    // leave that file untouched.
    ASSERT_EQ(::symlink((tmp / "victim").c_str(), (state + "/halvorin/mivo.log").c_str()), 0);
    EXPECT_FALSE(OpenMainLog(log, tmp / "missing/Blinky"));
    EXPECT_EQ(Bytes(tmp / "victim"), "keep");
    ::unsetenv("XDG_STATE_HOME");
}

TEST(TickLog, MarksAndTotal)
{
    platform::ScopedTempFolder tmp;
    platform::FakeClock clock;
    // ScopedClock installs the fake clock for this scope, so each tick value comes from AdvanceMs
    // alone.
    platform::ScopedClock scope(clock);
    std::string cwd = platform::GetCurrentFolder();
    // CTickLog is given a relative name, so it is built inside the temporary folder; the old
    // folder is restored right after.
    ASSERT_EQ(::chdir(tmp.Path().c_str()), 0);
    CTickLog tick("ticks.txt");
    ASSERT_EQ(::chdir(cwd.c_str()), 0);
    clock.AdvanceMs(5);
    tick.Start("go");
    clock.AdvanceMs(20);
    tick.Mark("poll");
    clock.AdvanceMs(7);
    tick.Stop("end");
    EXPECT_FALSE(tick.IsRunning());
    // The file starts with the log's full path. Ticks follow in nine-digit fields: 5, then 25
    // (interval 20), then 32 (interval 7). The total is 32 − 5 = 27.
    EXPECT_EQ(Bytes(tmp / "ticks.txt"),
              tmp / "ticks.txt" +
                  "\r\n*****************************\r\n"
                  "Tick000 = 000000005,Interval = 000000000,Comment = go\r\n"
                  "Tick001 = 000000025,Interval = 000000020,Comment = poll\r\n"
                  "Tick002 = 000000032,Interval = 000000007,Comment = end\r\n"
                  "Total Interval Time = 27\r\n");
}
