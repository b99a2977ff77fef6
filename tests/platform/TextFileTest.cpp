/*
 * Checks the text-file layer against the exact bytes it leaves on disk. Text mode writes CR LF for
 * each newline and reads lines ending in either CR LF or LF. Binary copies keep every byte. A
 * replacing open changes the target only on Commit and keeps its permission bits. Write errors
 * surface through Failed and Close, and a no-follow open refuses a symbolic link.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Path.h"
#include "platform/TempFolder.h"
#include "platform/TextFile.h"

using namespace platform;

namespace {
// Reads the file raw, so expectations see every byte. A failed read records a test failure naming
// the path and returns whatever s then holds.
std::string Bytes(const std::string& path)
{
    std::string s;
    EXPECT_TRUE(ReadFileBytes(path, s)) << path;
    return s;
}
}  // namespace

TEST(TextFile, TextModeWritesCrLfAndReadsEitherEnding)
{
    ScopedTempFolder tmp;
    std::string path = tmp / "t.txt";
    {
        TextFile f;
        ASSERT_TRUE(f.Open(path, "w"));
        f.Printf("a=%d\n", 1);
        f.Write("b\r\nc");  // the Windows library turns this "\n" into CR LF too
        EXPECT_TRUE(f.Close());
    }
    // Only the LF gains a CR, so "b\r\nc" becomes "b\r\r\nc": text mode does not treat an existing
    // CR LF pair as one line end.
    EXPECT_EQ(Bytes(path), "a=1\r\nb\r\r\nc");

    ASSERT_TRUE(WriteFileBytes(path, "x\r\ny\nlast"));
    TextFile f;
    ASSERT_TRUE(f.Open(path, "r"));
    std::string line;
    bool ended = false;
    // The ended flag tells whether the line had a terminator. "last" has none, so it comes back
    // false.
    ASSERT_TRUE(f.ReadLine(line, &ended));
    EXPECT_EQ(line, "x");
    EXPECT_TRUE(ended);
    ASSERT_TRUE(f.ReadLine(line, &ended));
    EXPECT_EQ(line, "y");
    ASSERT_TRUE(f.ReadLine(line, &ended));
    EXPECT_EQ(line, "last");
    EXPECT_FALSE(ended);
    // Past the last line ReadLine returns false.
    EXPECT_FALSE(f.ReadLine(line));
}

TEST(TextFile, BinaryCopyIsByteExact)
{
    ScopedTempFolder tmp;
    std::string data;
    // 7 is odd, so i * 7 wraps through all 256 byte values in the first 256 steps.
    for (int i = 0; i < 3000; ++i)
        data += static_cast<char>(i * 7);
    // A 0x1A byte and bare and paired CRs and LFs are what a text-mode copy could change or stop
    // at.
    data += "\x1A\n\r\n\r";
    ASSERT_TRUE(WriteFileBytes(tmp / "src.bin", data));
    ASSERT_TRUE(CopyFileBytes(tmp / "src.bin", tmp / "dst.bin", false));
    EXPECT_EQ(Bytes(tmp / "dst.bin"), data);
    // With the last argument true, the copy fails because dst.bin exists by now.
    EXPECT_FALSE(CopyFileBytes(tmp / "src.bin", tmp / "dst.bin", true));
    EXPECT_FALSE(CopyFileBytes(tmp / "missing", tmp / "dst2.bin", false));
    EXPECT_FALSE(FileExists(tmp / "dst2.bin"));
}

TEST(TextFile, ReplaceIsAllOrNothing)
{
    ScopedTempFolder tmp;
    std::string path = tmp / "opt.ozd";
    ASSERT_TRUE(WriteFileBytes(path, "old"));
    // A mode other than the default, so the check below shows the replacement keeps it.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    {
        TextFile f;
        ASSERT_TRUE(f.OpenReplace(path, true));
        f.Write("half");
        // no Commit: an error path
    }
    // Destroying the file without Commit left the old content as it was.
    EXPECT_EQ(Bytes(path), "old");
    {
        TextFile f;
        ASSERT_TRUE(f.OpenReplace(path, true));
        f.Write("new\n");
        EXPECT_TRUE(f.Commit());
    }
    EXPECT_EQ(Bytes(path), "new\r\n");
    struct stat st { };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Nothing is left beside the file.
    int entries = 0;
    // Only regular files are counted; a leftover temporary file would make this 2.
    for (const auto& e : std::filesystem::directory_iterator(tmp.Path()))
        entries += e.is_regular_file();
    EXPECT_EQ(entries, 1);
}

TEST(TextFile, FailedWritesAreReported)
{
    TextFile f;
    // /dev/full opens fine, but its writes fail. Flush pushes out the 100000 bytes so the failure
    // is seen before Close.
    ASSERT_TRUE(f.Open("/dev/full", "w"));
    f.Write(std::string(100000, 'x'));
    f.Flush();
    EXPECT_TRUE(f.Failed());
    EXPECT_FALSE(f.Close());
}

TEST(TextFile, NoFollowRefusesALink)
{
    ScopedTempFolder tmp;
    std::string target = tmp / "victim";
    ASSERT_TRUE(WriteFileBytes(target, "keep"));
    ASSERT_EQ(::symlink(target.c_str(), (tmp / "log").c_str()), 0);
    TextFile f;
    // The link is refused and its target is not truncated.
    EXPECT_FALSE(f.OpenNoFollow(tmp / "log", true));
    EXPECT_EQ(Bytes(target), "keep");
    ASSERT_TRUE(f.OpenNoFollow(tmp / "fresh", true));
    struct stat st { };
    ASSERT_EQ(::stat((tmp / "fresh").c_str(), &st), 0);
    // A newly made file gets 0600: read and write for the owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
