/*
 * Tests GetIniValue and SetIniValue on real files inside a scoped temporary folder. The IniTest
 * fixture owns that folder and one file path in it. Write and Read move raw bytes, so line ends
 * and stray bytes are compared exactly. FilesInFolder lets each test check that no temporary was
 * left beside the file. The tests cover the read format rules, byte-exact rewrites, refused
 * writes, a write that fails partway in a forked child, writes through a symlink and in a
 * read-only folder, and removal of a killed writer's hidden temporary.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/IniFile.h"
#include "platform/FileFault.h"
#include "platform/SystemInfo.h"
#include "platform/TempFolder.h"
#include "platform/TextFile.h"

namespace {

class IniTest : public ::testing::Test {
protected:
    // Overwrites the fixture file with exactly these bytes and returns its path. A failed write is
    // only a non-fatal expectation failure, so the test goes on.
    std::string Write(const std::string& bytes)
    {
        EXPECT_TRUE(platform::WriteFileBytes(m_path, bytes));
        return m_path;
    }
    std::string Read()
    {
        std::string s;
        EXPECT_TRUE(platform::ReadFileBytes(m_path, s));
        return s;
    }
    // Counts only regular files in the temporary folder. The tests expect 1 after each write,
    // which shows that no temporary stayed beside the file.
    int FilesInFolder()
    {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(m_tmp.Path()))
            n += e.is_regular_file();
        return n;
    }
    // Names in a folder that begin with `prefix`.
    static std::vector<std::string> Named(const std::string& folder, const std::string& prefix)
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder)) {
            const std::string name = e.path().filename().string();
            // rfind with position 0 can only match at the start, so this is a starts-with test.
            if (name.rfind(prefix, 0) == 0)
                names.push_back(name);
        }
        return names;
    }

    platform::ScopedTempFolder m_tmp;
    // Members are initialised in declaration order, so m_tmp exists before its path is used here.
    // Swapping the two members would break that.
    std::string m_path = m_tmp / "proj_.ozd";
};

}  // namespace

TEST_F(IniTest, GetFollowsTheFileFormatRules)
{
    std::string v300(300, 'v');
    // The long line holds "N=", 251 'n' and then "KEY=evil". Reads keep 249 characters of a value,
    // so the "KEY=evil" tail lies past the cut and must not be read as a line of its own.
    std::string tooLong = "N=" + std::string(251, 'n') + "KEY=evil";  // a piece of it would look like a key
    // The fixture mixes the cases below: a comment line before any section, a trailing "//" note,
    // an indented key, keys marked by ';' and '*', padded values, a key with no '=', a key that is
    // a prefix of another key, a tab before '=', an over-long value, and a 0x1A byte before
    // section C.
    Write("; comment KEY=c\r\n"
          "[A]\r\n"
          "key = 1 // note\r\n"
          " INDENT=1\r\n"
          ";SEMI=1\r\n"
          "*STAR=1\r\n"
          "K2=  x y  \r\n"
          "FLAG\r\n"
          "SYSCFG_ATK_ENABLE = 3\r\n"
          "SYSCFG = 4\r\n"
          "TAB\t= t\r\n"
          "LONG=" +
          v300 + "\r\n" + tooLong +
          "\r\n"
          "[B]\r\n"
          "ONLYB = b\r\n"
          "\x1A"
          "[C]\r\n"
          "AFTER=1\r\n");
    // For each lookup the case gives whether it should be found and the text left in the buffer.
    // That text is "" when the key is not found, because the buffer starts as "junk" and must be
    // cleared.
    struct Case {
        const char* section;
        const char* key;
        bool found;
        std::string value;
    };
    // Together the cases show that section and key match without regard to case, and that values
    // are trimmed ("  x y  " becomes "x y"). A key only matches whole, and an empty section
    // searches the whole file. An indented key or one behind ';' or '*' is not found.
    const Case cases[] = {
        {"A", "KEY", true, "1"},
        {"a", "Key", true, "1"},
        {"A", "K2", true, "x y"},
        {"A", "FLAG", true, ""},
        {"A", "ONLYB", false, ""},
        {"B", "ONLYB", true, "b"},
        {"A", "INDENT", false, ""},
        {"A", "SEMI", false, ""},
        {"A", "STAR", false, ""},
        {"A", "SYSCFG", true, "4"},  // the whole key: the longer key listed first is another key
        {"A", "SYSCFG_ATK", false, ""},
        {"A", "K", false, ""},
        {"A", "TAB", true, "t"},
        {"A", "LONG", true, std::string(249, 'v')},
        {"A", "N", true, std::string(249, 'n')},
        {"", "ONLYB", true, "b"},   // no section: the whole file
        {"C", "AFTER", false, ""},  // 0x1A ends the file
        {"A", "", false, ""},
        {"Z", "KEY", false, ""},
    };
    for (const Case& c : cases) {
        // The buffer holds 300 bytes and starts as "junk", so a lookup that finds nothing has to
        // write "" into it.
        char value[300] = "junk";
        EXPECT_EQ(GetIniValue(m_path.c_str(), c.section, c.key, value, sizeof value) != 0, c.found)
            << c.section << "/" << c.key;
        EXPECT_EQ(std::string(value), c.value) << c.section << "/" << c.key;
    }
    // Four bytes hold "x y" plus its terminator exactly, so a value that fills the buffer to the
    // last byte must still come back whole.
    char small[4];
    EXPECT_TRUE(GetIniValue(m_path.c_str(), "A", "K2", small, sizeof small));
    EXPECT_STREQ(small, "x y");
    std::string s = "junk";
    // The path is joined with a backslash; the reader must still open the same file.
    EXPECT_TRUE(GetIniValue((m_tmp.Path() + "\\proj_.ozd").c_str(), "A", "KEY", s));  // a path made on Windows
    EXPECT_EQ(s, "1");
    // For a missing file, the std::string overload returns false and clears the output.
    EXPECT_FALSE(GetIniValue((m_tmp / "missing").c_str(), "A", "KEY", s));
    EXPECT_EQ(s, "");
    // A key part of a long line is never mistaken for a key of its own.
    Write("[A]\r\n" + tooLong + "\r\nKEY=good\r\n");
    EXPECT_TRUE(GetIniValue(m_path.c_str(), "A", "KEY", s));
    EXPECT_EQ(s, "good");
}

TEST_F(IniTest, SetRewritesByteForByte)
{
    // This value is over 300 characters, well past the 249-character read cut, so it shows that
    // writes never cut a line.
    std::string longValue = "C:\\Program Files\\" + std::string(300, 'p') + "\\ICEBM.PAT";
    struct Case {
        const char* name;
        std::string before;
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    };
    // The cases show what a rewrite does. The line it sets becomes "KEY = value" with the key in
    // upper case. Before that point, keys are upper-cased, blank lines inside the section are
    // dropped, and LF becomes CRLF. Lines after that point keep their bytes. A new key goes at the
    // end of its section, followed by a blank line. A new section is appended. A last line without
    // an end stays without one. Everything from 0x1A on is dropped.
    const Case cases[] = {
        {"replace in place", "[A]\r\nX = 1\r\n\r\n[B]\r\nY = 2\r\n", "B", "y", "5",
         "[A]\r\nX = 1\r\n\r\n[B]\r\nY = 5\r\n"},
        {"new section at the end", "[A]\r\nX = 1\r\n\r\n[B]\r\nY = 2\r\n", "W", "Z", "9",
         "[A]\r\nX = 1\r\n\r\n[B]\r\nY = 2\r\n\r\n[W]\r\nZ = 9\r\n"},
        {"normalised before, kept after", "[A]\r\n\r\nk=1\r\n\r\n\r\n[B]\r\n\r\nq=1\r\n", "A", "K", "2",
         "[A]\r\nK = 2\r\n\r\n\r\n[B]\r\n\r\nq=1\r\n"},
        {"added at the end of its section", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n", "a", "new", "7",
         "[A]\r\nX=1\r\nNEW = 7\r\n\r\n[B]\r\ny=2\r\n"},
        {"percent after the key", "[A]\r\nK = 1\r\nP = 100%d %s\r\n", "A", "K", "2",
         "[A]\r\nK = 2\r\nP = 100%d %s\r\n"},
        {"LF file", "[A]\nk=1\nz=2\n", "A", "k", "3", "[A]\r\nK = 3\r\nz=2\r\n"},
        {"long line kept whole", "[A]\r\nlcd pat path = " + longValue + "\r\nk=1\r\n", "A", "K", "2",
         "[A]\r\nLCD PAT PATH = " + longValue + "\r\nK = 2\r\n"},
        {"long value written whole", "[A]\r\nK=1\r\n", "A", "K", longValue.c_str(), "[A]\r\nK = " + longValue + "\r\n"},
        {"whole key", "[A]\r\nSYSCFG_ATK_ENABLE = 1\r\nSYSCFG = 5\r\n", "A", "SYSCFG", "7",
         "[A]\r\nSYSCFG_ATK_ENABLE = 1\r\nSYSCFG = 7\r\n"},
        {"only a longer key", "[A]\r\nSYSCFG_ATK_ENABLE = 1\r\n[B]\r\n", "A", "SYSCFG", "7",
         "[A]\r\nSYSCFG_ATK_ENABLE = 1\r\nSYSCFG = 7\r\n\r\n[B]\r\n"},
        {"no section", "a=1\r\n[S]\r\nk=0\r\n", "", "K", "1", "A=1\r\n[S]\r\nK = 1\r\n"},
        {"empty file", "", "Opt", "DBG_LOG", "1", "[Opt]\r\nDBG_LOG = 1\r\n"},
        {"last line without end", "[A]\r\nk=1\r\nz=2", "A", "K", "0", "[A]\r\nK = 0\r\nz=2"},
        {"0x1A ends the file", "[A]\r\nk=1\r\n\x1Ajunk\r\n", "A", "K", "2", "[A]\r\nK = 2\r\n"},
    };
    // Each case starts from its own "before" bytes. It expects exactly one file afterwards, so the
    // rewrite's temporary must be gone.
    for (const Case& c : cases) {
        Write(c.before);
        EXPECT_TRUE(SetIniValue(m_path.c_str(), c.section, c.key, c.value)) << c.name;
        EXPECT_EQ(Read(), c.after) << c.name;
        EXPECT_EQ(FilesInFolder(), 1) << c.name;
    }
    // What was written reads back.
    Write("[A]\r\nK=1\r\n");
    ASSERT_TRUE(SetIniValue(m_path.c_str(), "A", "path", "C:\\x y\\z"));
    std::string v;
    EXPECT_TRUE(GetIniValue(m_path.c_str(), "a", "PATH", v));
    EXPECT_EQ(v, "C:\\x y\\z");
}

TEST_F(IniTest, SetRefusesWithoutTouchingTheFile)
{
    // A missing file is never created: the call fails and the path still does not exist.
    EXPECT_FALSE(SetIniValue(m_path.c_str(), "A", "K", "1"));  // never creates the file
    EXPECT_FALSE(std::filesystem::exists(m_path));

    const std::string original = "[A]\r\nK = 1\r\n";
    Write(original);
    // Refused writes: an empty key, a value holding line breaks (which would add a section and key
    // of its own), and a section name holding a newline.
    EXPECT_FALSE(SetIniValue(m_path.c_str(), "A", "", "1"));
    EXPECT_FALSE(SetIniValue(m_path.c_str(), "A", "K", "1\r\n[B]\r\nSYSCFG = 0"));
    EXPECT_FALSE(SetIniValue(m_path.c_str(), "A\n", "K", "1"));
    // After all three refusals the bytes are unchanged and no temporary remains.
    EXPECT_EQ(Read(), original);
    EXPECT_EQ(FilesInFolder(), 1);
}

TEST_F(IniTest, AWriteThatFailsHalfwayKeepsTheOldFile)
{
    // 2000 lines of about 31 bytes each make a file of more than 60 KB, far past the 4 KB limit
    // set in the child.
    std::string original = "[Opt]\r\n";
    for (int i = 0; i < 2000; ++i)
        original += "KEY" + std::to_string(i) + " = " + std::string(20, 'a' + i % 26) + "\r\n";
    Write(original);
    // The child alone gets the file size limit, so the parent can still read and check the file
    // afterwards.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The disk "fills up" after 4 KB of any file this process writes.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        // Changing the last key means the whole rewrite must reach the end of the file, well past
        // 4 KB.
        BOOL ok = SetIniValue(m_path.c_str(), "Opt", "KEY1999", "changed");
        ::_exit(ok ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was reported as success";
    // The file must still hold the old bytes exactly, with no partial temporary beside it.
    EXPECT_EQ(Read(), original);
    EXPECT_EQ(FilesInFolder(), 1);
}

TEST_F(IniTest, SetThroughALinkRewritesTheFileItPointsAt)
{
    Write("[A]\r\nK=1\r\n");
    std::string link = m_tmp / "link.ozd";
    ASSERT_EQ(::symlink(m_path.c_str(), link.c_str()), 0);
    ::chmod(m_path.c_str(), 0640);
    ASSERT_TRUE(SetIniValue(link.c_str(), "A", "K", "2"));
    EXPECT_EQ(Read(), "[A]\r\nK = 2\r\n");
    // The link itself must stay a link; it is not replaced by a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    struct stat st { };
    ASSERT_EQ(::stat(m_path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// The folder cannot take a temporary file but the file itself can be written: the new contents are
// made whole in a private temporary elsewhere, then copied into the file, which stays the same file.
TEST_F(IniTest, SetInAReadOnlyFolderRewritesAWritableFileInPlace)
{
    // Private temporaries of this process in the system temporary folder start with "hx.<pid>.".
    // The test expects none of them to remain after each write.
    const std::string mine = "hx." + std::to_string(::getpid()) + ".";
    struct Case {
        const char* name;
        bool bInjected;  // else the folder's real permissions (they do not bind root)
    };
    // The "permissions" case only runs when not root, because root ignores folder mode bits.
    std::vector<Case> cases = {{"injected", true}};
    if (::geteuid() != 0)
        cases.push_back({"permissions", false});
    for (const Case& c : cases) {
        Write("[A]\r\nK=1\r\nz=2\r\n");
        ::chmod(m_path.c_str(), 0640);
        struct stat before { };
        ASSERT_EQ(::stat(m_path.c_str(), &before), 0);
        bool bFileReadOnly = false;
        // Returning true makes that step fail on that path. Opening the file to write fails only
        // once bFileReadOnly is set. In the injected case, any other step on the folder fails, so
        // no temporary can be made beside the file.
        platform::ScopedFileStepHook hook([&](platform::FileStep step, const std::string& path) {
            if (step == platform::FileStep::OpenToWrite)
                return bFileReadOnly && path == m_path;
            return c.bInjected && path == m_tmp.Path();
        });
        if (!c.bInjected)
            ::chmod(m_tmp.Path().c_str(), 0500);

        // First a longer value, then an empty one. Because the copy goes into the same file, the
        // shorter rewrite must cut off the old tail.
        EXPECT_TRUE(SetIniValue(m_path.c_str(), "A", "K", "a longer value")) << c.name;
        EXPECT_EQ(Read(), "[A]\r\nK = a longer value\r\nz=2\r\n") << c.name;
        EXPECT_TRUE(SetIniValue(m_path.c_str(), "A", "K", "")) << c.name;  // shorter: no old tail stays
        EXPECT_EQ(Read(), "[A]\r\nK = \r\nz=2\r\n") << c.name;
        struct stat after { };
        ASSERT_EQ(::stat(m_path.c_str(), &after), 0);
        // The same inode shows that the file was written in place, not replaced by a new file.
        EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
        EXPECT_EQ(after.st_mode & 0777, 0640u) << c.name;
        EXPECT_EQ(FilesInFolder(), 1) << c.name;
        EXPECT_TRUE(Named(platform::GetTempFolder(), mine).empty()) << c.name;  // the private temporary went

        // Neither the folder nor the file: nothing changes, and the caller hears of it.
        bFileReadOnly = true;
        if (!c.bInjected)
            ::chmod(m_path.c_str(), 0440);
        EXPECT_FALSE(SetIniValue(m_path.c_str(), "A", "K", "lost")) << c.name;
        EXPECT_EQ(Read(), "[A]\r\nK = \r\nz=2\r\n") << c.name;
        EXPECT_TRUE(Named(platform::GetTempFolder(), mine).empty()) << c.name;
        ::chmod(m_tmp.Path().c_str(), 0700);
        ::chmod(m_path.c_str(), 0640);
    }
}

// A writer killed halfway leaves its hidden temporary beside the file; the next write of that file
// removes it, and nothing that is not a dead writer's temporary of this user.
TEST_F(IniTest, TheNextWriteRemovesTheTemporaryOfAKilledWriter)
{
    Write("[A]\r\nK=1\r\n");
    // Hidden temporaries are named "." + file name + "." + pid + "." + a suffix, as the names
    // below show.
    const std::string hidden = ".proj_.ozd.";
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::TextFile half;
        // The second argument makes the child write through a replacing temporary. The flush puts
        // partial bytes on disk before SIGKILL stops the process, so no cleanup runs.
        if (half.OpenReplace(m_path, true)) {
            half.Write("[A]\nK=ha");
            half.Flush();
        }
        ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // The killed child must have left exactly one hidden temporary.
    const std::vector<std::string> left = Named(m_tmp.Path(), hidden);
    ASSERT_EQ(left.size(), 1u);

    const std::string dead = std::to_string(child);
    // Names that must survive: the live pid of this test process, a suffix too short for a
    // temporary, a pid with an extra character, and a temporary of another file.
    std::vector<std::string> kept = {
        hidden + std::to_string(::getpid()) + ".Ab12Cd",  // a writer that still runs
        hidden + dead + ".Ab1",                           // no temporary's name
        hidden + dead + "x.Ab12Cd",
        ".other.ozd." + dead + ".Ab12Cd",  // another file's
    };
    for (const std::string& name : kept)
        ASSERT_TRUE(platform::WriteFileBytes(m_tmp / name, "keep"));
    // A link and a folder with the dead pid and a well-formed suffix must also survive, since only
    // regular files count as temporaries.
    ASSERT_EQ(::symlink(m_path.c_str(), (m_tmp / (hidden + dead + ".Lnk123")).c_str()), 0);
    kept.push_back(hidden + dead + ".Lnk123");  // a link is nobody's temporary
    ASSERT_TRUE(std::filesystem::create_directory(m_tmp / (hidden + dead + ".Dir123")));
    kept.push_back(hidden + dead + ".Dir123");  // nor is a folder here
    // Only root may hand a file to another owner (uid and gid 65534), so that case runs only as
    // root.
    if (::geteuid() == 0) {
        const std::string other = hidden + dead + ".Usr123";
        ASSERT_TRUE(platform::WriteFileBytes(m_tmp / other, "keep"));
        ASSERT_EQ(::lchown((m_tmp / other).c_str(), 65534, 65534), 0);
        kept.push_back(other);  // another user's
    }

    // This write must remove the dead child's temporary and nothing else.
    ASSERT_TRUE(SetIniValue(m_path.c_str(), "A", "K", "2"));
    EXPECT_EQ(Read(), "[A]\r\nK = 2\r\n");
    EXPECT_FALSE(std::filesystem::exists(m_tmp / left[0]));
    for (const std::string& name : kept)
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(m_tmp / name))) << name;
}
