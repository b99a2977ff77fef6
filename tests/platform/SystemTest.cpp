/*
 * Checks the platform layer's system helpers: the language id taken from the locale and its
 * overrides, private temporary folders and how they are removed, the path of the running module, a
 * fake clock that moves only when asked, and events with manual and automatic reset. Some cases
 * set environment variables and clear them again at the end, so the next case starts without them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "TestEnv.h"
#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/ModulePath.h"
#include "platform/Path.h"
#include "platform/SystemInfo.h"
#include "platform/TempFolder.h"
#include "platform/TextFile.h"

using namespace platform;

TEST(SystemInfo, LanguageFromLocaleAndOverrides)
{
    struct Case {
        const char* locale;
        int id;
    };
    // The language id follows language and region and ignores codeset and modifier; any other
    // locale, "C" and the empty string included, gives 1033.
    const Case cases[] = {
        {"zh_TW.UTF-8", 1028}, {"zh_CN.GB2312", 2052}, {"zh_HK", 3076}, {"zh_SG.UTF-8@x", 4100},
        {"en_US.UTF-8", 1033}, {"de_DE", 1033},        {"C", 1033},     {"", 1033},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LanguageIdFromLocale(c.locale), c.id) << c.locale;

    ::setenv("LC_ALL", "zh_CN.UTF-8", 1);
    ::unsetenv("HALVORIN_LANGID");
    // With HALVORIN_LANGID unset, the id comes from LC_ALL; the variable wins over the locale,
    // read as hex (0x404 = 4*256+4 = 1028), and SetLanguageOverride wins over both until it is set
    // back to 0.
    EXPECT_EQ(GetSystemDefaultLangID(), 2052);
    ::setenv("HALVORIN_LANGID", "0x404", 1);
    EXPECT_EQ(GetSystemDefaultLangID(), 1028);
    SetLanguageOverride(1033);
    EXPECT_EQ(GetSystemDefaultLangID(), 1033);
    SetLanguageOverride(0);
    ::unsetenv("HALVORIN_LANGID");
    ::unsetenv("LC_ALL");
}

TEST(TempFolder, PrivateAndUnpredictable)
{
    std::string a = MakePrivateTempFolder("hxt");
    std::string b = MakePrivateTempFolder("hxt");
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    struct stat st { };
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    // Folders are made with mode 0700 and files with 0600, so only the owner can reach them.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::string file;
    ASSERT_TRUE(MakeTempFileIn(a, "x", file));
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(FolderOf(file, false), a);
    EXPECT_TRUE(RemoveTree(a));
    EXPECT_TRUE(RemoveTree(b));
    EXPECT_FALSE(IsDirectory(a));
}

TEST(TempFolder, RemoveTreeNeverFollowsLinks)
{
    ScopedTempFolder outside;
    ASSERT_TRUE(WriteFileBytes(outside / "precious", "x"));
    std::string tree = MakePrivateTempFolder("hxt");
    // A folder without write permission and a link to a folder outside the tree: RemoveTree must
    // still empty the read-only folder and remove the link itself, not what it points to.
    ASSERT_EQ(::mkdir((tree + "/sub").c_str(), 0500), 0);  // read-only folder inside
    ASSERT_EQ(::symlink(outside.Path().c_str(), (tree + "/link").c_str()), 0);
    EXPECT_TRUE(RemoveTree(tree));
    EXPECT_FALSE(IsDirectory(tree));
    EXPECT_TRUE(FileExists(outside / "precious"));
    EXPECT_FALSE(ProcessTempFolder().empty());
    // ProcessTempFolder gives the same path on every call within the process.
    EXPECT_EQ(ProcessTempFolder(), ProcessTempFolder());
}

TEST(ModulePath, FindsTheFileThatHoldsTheCode)
{
    std::string exe = GetExecutablePath();
    EXPECT_EQ(FileNameOf(exe), "platform_tests");
    EXPECT_EQ(GetModulePath(reinterpret_cast<const void*>(&GetModulePath)), exe);
    EXPECT_EQ(GetModulePath(nullptr), "");
}

TEST(Clock, FakeClockMovesOnlyWhenAsked)
{
    FakeClock fake(1000);
    {
        ScopedClock scope(fake);
        // While the scope holds the fake, the tick count starts at 0 and only Sleep moves it on.
        EXPECT_EQ(GetTickCount(), 0u);
        Sleep(300);
        EXPECT_EQ(GetTickCount(), 300u);
        std::int64_t c1 = QueryPerformanceCounter();
        std::int64_t c2 = QueryPerformanceCounter();
        EXPECT_EQ(c2 - c1, 10);  // 1 us per read at 10 MHz
        EXPECT_EQ(QueryPerformanceFrequency(), FakeClock::kFrequency);
        EXPECT_EQ(fake.SleepCount(), 1u);
        EXPECT_EQ(fake.SleptMs(), 300u);
    }
    // Outside the scope, Clock() returns the same object each time, and that object is not the
    // fake.
    EXPECT_EQ(&Clock(), &Clock());
    EXPECT_NE(&Clock(), static_cast<IClock*>(&fake));
}

TEST(Event, ManualAndAutomaticReset)
{
    Event manual(true, false);
    // Wait(0) checks without blocking; a manual-reset event stays set across waits until Reset.
    EXPECT_FALSE(manual.Wait(0));
    manual.Set();
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(0));
    manual.Reset();
    EXPECT_FALSE(manual.IsSet());

    Event automatic(false, false);
    std::thread t([&] { automatic.Set(); });
    EXPECT_TRUE(automatic.Wait());
    t.join();
    // The automatic-reset event was cleared by the wait that saw it, so a second wait finds it
    // unset.
    EXPECT_FALSE(automatic.Wait(0));
}
