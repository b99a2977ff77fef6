/*
 * Tests the FileUtil helpers: the CRC-16/MODBUS sum against check values and python's crcmod, a
 * delay driven by a fake clock, version parsing, and path splitting. It also covers private
 * temporary names, recursive folder deletion, byte-exact copying and small text helpers. Folder
 * tests build trees under ScopedTempFolder, and a file-step hook makes removals fail where
 * permissions would not. ModeOf reads permission bits so tests can check the modes the helpers
 * set.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "common/FileUtil.h"
#include "platform/Clock.h"
#include "platform/FileFault.h"
#include "platform/Path.h"
#include "platform/TempFolder.h"
#include "platform/TextFile.h"

namespace {
// lstat reports a link's own mode, not its target's. A missing path gives 0, and only the
// permission bits are kept.
mode_t ModeOf(const std::string& path)
{
    struct stat st { };
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}
}  // namespace

TEST(FileUtil, Crc16ModbusCheckValues)
{
    const BYTE check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // 0x4B37 is the standard CRC-16/MODBUS check value for "123456789".
    EXPECT_EQ(Crc16Modbus(check, 9), 0x4B37);
    // An empty or null input returns the initial value 0xFFFF.
    EXPECT_EQ(Crc16Modbus(check, 0), 0xFFFF);
    EXPECT_EQ(Crc16Modbus(nullptr, 5), 0xFFFF);
    BYTE all[256];
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<BYTE>(i);
    EXPECT_EQ(Crc16Modbus(all, 256), 0xDE6C);
}

// An outside oracle: python's crcmod over a larger buffer.
TEST(FileUtil, Crc16ModbusMatchesCrcmod)
{
    ASSERT_EQ(0, ::access("/usr/bin/python3", X_OK)) << "python3 is missing";
    std::string data;
    // A fixed linear congruential sequence gives the same 4096 bytes each run; bits 16 to 23 of
    // each state become the byte.
    unsigned x = 12345;
    for (int i = 0; i < 4096; ++i) {
        x = x * 1103515245u + 12345u;
        data += static_cast<char>(x >> 16);
    }
    platform::ScopedTempFolder tmp;
    ASSERT_TRUE(platform::WriteFileBytes(tmp / "data.bin", data));
    std::string cmd = "/usr/bin/python3 -c \"import sys,crcmod.predefined as c; "
                      "print(c.mkCrcFun('modbus')(open(sys.argv[1],'rb').read()))\" " +
        (tmp / "data.bin") + " 2>/dev/null";
    // python3 prints the sum in decimal, which fscanf reads back. Without crcmod nothing is
    // printed, so the assert after pclose fails with a hint.
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    int oracle = -1;
    int got = std::fscanf(p, "%d", &oracle);
    ::pclose(p);
    ASSERT_EQ(1, got) << "python3 with crcmod is missing (Debian package python3-crcmod)";
    EXPECT_EQ(Crc16Modbus(reinterpret_cast<const BYTE*>(data.data()), static_cast<int>(data.size())), oracle);
}

TEST(FileUtil, DelayMicrosecondsUsesTheCounter)
{
    platform::FakeClock clock(1000);  // each counter read moves 1 us
    platform::ScopedClock scope(clock);
    // A zero delay must not read the counter at all.
    DelayMicroseconds(0);
    EXPECT_EQ(clock.CounterReads(), 0u);
    DelayMicroseconds(250);
    // 250 us must pass, with at most a few extra counter reads of slack.
    EXPECT_GE(clock.NowNs(), 250'000);
    EXPECT_LE(clock.NowNs(), 253'000);
}

TEST(FileUtil, VersionNumbers)
{
    struct Case {
        const char* line;
        int want;
    };
    // The key may be followed by other characters such as ':' before the '=', but without '=' or
    // without the key the result is 0. After the '=', text up to the first digit is skipped,
    // digits run to the first non-digit, and a value past int range is clamped to 2147483647.
    const Case cases[] = {
        {"Current Version = 12a34", 12},
        {"Current Version 12", 0},
        {"Version = 12", 0},
        {"x = 1, Current Version: =  v 0007", 7},
        {"Current Version =", 0},
        {"Current Version = 99999999999999999999", 2147483647},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseVersionNumber(c.line, "Current Version"), c.want) << c.line;

    platform::ScopedTempFolder tmp;
    // Without an appCheck file the version is 0. With one, the first matching line wins, so 35 and
    // not 1, and the folder may end in a slash or a backslash.
    EXPECT_EQ(ReadAppCheckVersion(tmp.Path().c_str()), 0);
    ASSERT_TRUE(platform::WriteFileBytes(tmp / "appCheck", "Current Version = 35\r\nCurrent Version = 1\r\n"));
    EXPECT_EQ(ReadAppCheckVersion(tmp.Path().c_str()), 35);
    EXPECT_EQ(ReadAppCheckVersion((tmp.Path() + "\\").c_str()), 35);
    EXPECT_EQ(ReadAppCheckVersion((tmp.Path() + "/").c_str()), 35);
}

TEST(FileUtil, PathParts)
{
    // Only the last extension is dropped, and backslashes separate folders.
    EXPECT_EQ(GetFileTitleFromPath("C:\\proj\\out\\app.v1.hex"), "app.v1");
    EXPECT_EQ(GetFileTitleFromPath("noext"), "noext");
    // The folder comes back with forward slashes and a trailing slash; a bare name has no folder.
    EXPECT_EQ(GetFolderFromPath("C:\\proj\\out\\app.hex"), "C:/proj/out/");
    EXPECT_EQ(GetFolderFromPath("app.hex"), "");
    // Each call returns its own text.
    std::string a = GetFolderFromPath("/a/x"), b = GetFolderFromPath("/b/y");
    EXPECT_NE(a, b);
    // The module folder is the one holding the test binary common_tests. Passing false leaves off
    // the trailing slash.
    std::string folder = GetModuleFolder(true);
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(platform::FileExists(folder + "common_tests"));
    EXPECT_EQ(GetModuleFolder(false) + "/", folder);
}

TEST(FileUtil, TemporaryNamesArePrivateAndFresh)
{
    std::string f1, f2;
    // Each call creates a new file of its own with mode 0600 inside a folder with mode 0700.
    ASSERT_TRUE(MakeTempFileName(f1));
    ASSERT_TRUE(MakeTempFileName(f2));
    EXPECT_NE(f1, f2);
    EXPECT_TRUE(platform::FileExists(f1));
    EXPECT_EQ(ModeOf(f1), 0600u);
    EXPECT_EQ(ModeOf(platform::FolderOf(f1, false)), 0700u);
    ::unlink(f1.c_str());
    ::unlink(f2.c_str());

    std::string d1, d2;
    // Folders come back without a trailing slash and with mode 0700.
    MakeTempFolder(d1);
    MakeTempFolder(d2);
    ASSERT_FALSE(d1.empty());
    EXPECT_NE(d1, d2);
    EXPECT_NE(d1.back(), '/');
    EXPECT_EQ(ModeOf(d1), 0700u);
    EXPECT_TRUE(DeleteFolderTree(d1, true));
    EXPECT_TRUE(DeleteFolderTree(d2, true));
}

TEST(FileUtil, DeleteFolderTree)
{
    platform::ScopedTempFolder outside;
    ASSERT_TRUE(platform::WriteFileBytes(outside / "precious", "x"));
    platform::ScopedTempFolder tmp;
    std::string root = tmp / "work";
    ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((root + "/sub").c_str(), 0700), 0);
    // The tree holds a read-only file in a read-only folder, plus links to a folder and a file
    // outside it.
    ASSERT_TRUE(platform::WriteFileBytes(root + "/sub/ro.bin", "r"));
    ::chmod((root + "/sub/ro.bin").c_str(), 0400);
    ::chmod((root + "/sub").c_str(), 0500);
    ASSERT_EQ(::symlink(outside.Path().c_str(), (root + "/dirlink").c_str()), 0);
    ASSERT_EQ(::symlink((outside / "precious").c_str(), (root + "/filelink").c_str()), 0);

    ::chmod((outside / "precious").c_str(), 0444);
    // With removeSelf false the tree is emptied but root stays. Links are removed as links, so the
    // outside file and its mode survive.
    EXPECT_TRUE(DeleteFolderTree(root, false));
    EXPECT_TRUE(platform::IsDirectory(root));
    EXPECT_TRUE(std::filesystem::is_empty(root));
    EXPECT_TRUE(platform::FileExists(outside / "precious"));
    EXPECT_EQ(ModeOf(outside / "precious"), 0444u);  // the link's target was not touched
    EXPECT_TRUE(DeleteFolderTree(root, true));
    EXPECT_FALSE(platform::IsDirectory(root));
    EXPECT_FALSE(DeleteFolderTree(root, true));  // nothing to remove
}

TEST(FileUtil, DeleteFolderTreeReportsWhatItLeaves)
{
    platform::ScopedTempFolder tmp;
    const std::string root = tmp / "work";
    const std::string sub = root + "/sub";
    const struct {
        const char* name;
        std::string readOnly;  // the folder whose entries cannot be removed
        bool removeSelf;
    } cases[] = {
        {"read-only top folder, kept", root, false},
        {"read-only top folder, removed", root, true},
        {"read-only sub-folder", sub, false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(std::filesystem::create_directories(sub));
        ASSERT_TRUE(platform::WriteFileBytes(root + "/a.bin", "a"));
        ASSERT_TRUE(platform::WriteFileBytes(sub + "/b.bin", "b"));
        {
            // Permissions do not bind root: the read-only folder is played by a denied removal.
            platform::ScopedFileStepHook readOnly([&](platform::FileStep step, const std::string& path) {
                // Refuses removals of entries inside the case's folder only; the hook ends with
                // its scope, before cleanup.
                return step == platform::FileStep::RemoveFrom && path == c.readOnly;
            });
            // A removal refused anywhere in the tree makes the call return false, whether or not
            // root itself was to go.
            EXPECT_FALSE(DeleteFolderTree(root, c.removeSelf)) << c.name;
        }
        EXPECT_FALSE(std::filesystem::is_empty(c.readOnly)) << c.name;
        // Removes the whole tree, so the next round's create_directories finds nothing and returns
        // true.
        EXPECT_TRUE(DeleteFolderTree(root, true)) << c.name;
    }
    // A real read-only folder stops removals only for a user other than root.
    if (::geteuid() != 0) {
        ASSERT_TRUE(std::filesystem::create_directories(root));
        ASSERT_TRUE(platform::WriteFileBytes(root + "/a.bin", "a"));
        ::chmod(root.c_str(), 0500);
        EXPECT_FALSE(DeleteFolderTree(root, false));
        EXPECT_TRUE(platform::FileExists(root + "/a.bin"));
        ::chmod(root.c_str(), 0700);
    }
}

TEST(FileUtil, CopyFileDataIsByteExact)
{
    platform::ScopedTempFolder tmp;
    std::string data("AES\x1A\x00\n\r\n\xFF", 9);
    ASSERT_TRUE(platform::WriteFileBytes(tmp / "a.ozd", data));
    // The bytes include a NUL, a lone CR and 0xFF, and must arrive unchanged.
    EXPECT_TRUE(CopyFileData((tmp / "a.ozd").c_str(), (tmp / "b.ozd").c_str(), false));
    std::string got;
    ASSERT_TRUE(platform::ReadFileBytes(tmp / "b.ozd", got));
    EXPECT_EQ(got, data);
    ASSERT_TRUE(platform::WriteFileBytes(tmp / "b.ozd", "other"));
    // With the last argument true, an existing target is refused and kept as it was.
    EXPECT_FALSE(CopyFileData((tmp / "a.ozd").c_str(), (tmp / "b.ozd").c_str(), true));
    ASSERT_TRUE(platform::ReadFileBytes(tmp / "b.ozd", got));
    EXPECT_EQ(got, "other");
    // A missing source fails without creating the target.
    EXPECT_FALSE(CopyFileData((tmp / "none").c_str(), (tmp / "c.ozd").c_str(), false));
    EXPECT_FALSE(platform::FileExists(tmp / "c.ozd"));
}

TEST(FileUtil, TextHelpers)
{
    std::string s = "ab";
    // Pads to the given width with blanks and never shortens.
    PadWithBlanks(s, 5);
    EXPECT_EQ(s, "ab   ");
    PadWithBlanks(s, 2);
    EXPECT_EQ(s, "ab   ");

    CSafeVector<std::string> list;
    list.Add("old");
    const char text[] = ",,12 34,,5;";
    // The list is cleared first and empty fields between adjacent delimiters are skipped. The
    // input text is left unchanged.
    SplitTextToList(list, text, ", ;");
    ASSERT_EQ(list.GetSize(), 3);
    EXPECT_EQ(list.GetAt(0), "12");
    EXPECT_EQ(list.GetAt(1), "34");
    EXPECT_EQ(list.GetAt(2), "5");
    EXPECT_STREQ(text, ",,12 34,,5;");
    // Empty text gives an empty list.
    SplitTextToList(list, "", ",");
    EXPECT_EQ(list.GetSize(), 0);
}
