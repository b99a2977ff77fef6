#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "platform/CodePage.h"
#include "platform/Folder.h"
#include "platform/Path.h"
#include "platform/TempFolder.h"
#include "platform/TextFile.h"

#ifdef _WIN32
#include <cstdio>
#include <windows.h>

#include "platform/runtime/Utf16.h"
#endif

using namespace platform;

TEST(Path, WindowsAndNativeFormsAgree)
{
    struct Case {
        const char* in;
        const char* native;
        const char* folder;
        const char* title;
        const char* ext;
    };
    const Case cases[] = {
        {"C:\\proj\\out\\app.hex", "C:/proj/out/app.hex", "C:/proj/out/", "app", ".hex"},
        {"/a//b/c.tar.gz", "/a/b/c.tar.gz", "/a/b/", "c.tar", ".gz"},
        {"name", "name", "", "name", ""},
        {"dir\\", "dir/", "dir/", "", ""},
        {"/x/.hidden", "/x/.hidden", "/x/", "", ".hidden"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToNativePath(c.in), c.native) << c.in;
        EXPECT_EQ(FolderOf(c.in, true), c.folder) << c.in;
        EXPECT_EQ(FileTitleOf(c.in), c.title) << c.in;
        EXPECT_EQ(ExtensionOf(c.in), c.ext) << c.in;
    }
    EXPECT_EQ(FolderOf("/a/b/c", false), "/a/b");
    EXPECT_EQ(FolderOf("/c", false), "/");
}

TEST(Path, JoinPutsOneSeparatorBetween)
{
    EXPECT_EQ(JoinPath("drv\\", "lib\\Option\\A.ozd"), "drv/lib/Option/A.ozd");
    EXPECT_EQ(JoinPath("/drv", "\\x.ozt"), "/drv/x.ozt");
    EXPECT_EQ(JoinPath("", "x"), "x");
    EXPECT_EQ(WithTrailingSlash("a\\b"), "a/b/");
}

TEST(Path, SystemFormForOtherPrograms)
{
#ifdef _WIN32
    EXPECT_EQ(ToSystemPath("C:/drv//lib\\x.ozd"), "C:\\drv\\lib\\x.ozd");
    EXPECT_EQ(ToSystemPath(WithTrailingSlash("C:/drv")), "C:\\drv\\");
#else
    EXPECT_EQ(ToSystemPath("/drv//lib\\x.ozd"), "/drv/lib/x.ozd");
#endif
}

// Drive, network, verbatim and relative forms through the helpers. On Windows the leading pair of a
// network path (\\srv\share) and of the system's verbatim form (\\?\C:\...) means something and stays;
// elsewhere a backslash is only a separator of a path made on Windows.
TEST(Path, DriveNetworkVerbatimAndRelativeForms)
{
    struct Case {
        const char* in;
        const char* native;
        const char* folder;
        const char* system;  // Windows only
    };
#ifdef _WIN32
    const Case cases[] = {
        {"C:\\proj\\out\\demo.hex", "C:/proj/out/demo.hex", "C:/proj/out/", "C:\\proj\\out\\demo.hex"},
        {"\\\\srv\\share\\proj\\demo.hex", "//srv/share/proj/demo.hex", "//srv/share/proj/",
         "\\\\srv\\share\\proj\\demo.hex"},
        {"//srv//share/demo.hex", "//srv/share/demo.hex", "//srv/share/", "\\\\srv\\share\\demo.hex"},
        {"\\\\?\\C:\\long\\path\\demo.hex", "//?/C:/long/path/demo.hex", "//?/C:/long/path/",
         "\\\\?\\C:\\long\\path\\demo.hex"},
        {"\\\\?\\UNC\\srv\\share\\demo.hex", "//?/UNC/srv/share/demo.hex", "//?/UNC/srv/share/",
         "\\\\?\\UNC\\srv\\share\\demo.hex"},
        {"proj\\\\..\\out\\demo.hex", "proj/../out/demo.hex", "proj/../out/", "proj\\..\\out\\demo.hex"},
        {"\\proj\\demo.hex", "/proj/demo.hex", "/proj/", "\\proj\\demo.hex"},
    };
#else
    const Case cases[] = {
        {"C:\\proj\\out\\demo.hex", "C:/proj/out/demo.hex", "C:/proj/out/", ""},
        {"\\\\srv\\share\\proj\\demo.hex", "/srv/share/proj/demo.hex", "/srv/share/proj/", ""},
        {"\\\\?\\C:\\long\\path\\demo.hex", "/?/C:/long/path/demo.hex", "/?/C:/long/path/", ""},
        {"proj\\\\..\\out\\demo.hex", "proj/../out/demo.hex", "proj/../out/", ""},
        {"//a//b/demo.hex", "/a/b/demo.hex", "/a/b/", ""},
    };
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ToNativePath(c.in), c.native);
        EXPECT_EQ(ToNativePath(ToNativePath(c.in)), c.native) << "the native form is its own native form";
        EXPECT_EQ(FolderOf(c.in, true), c.folder);
        EXPECT_EQ(FileNameOf(c.in), "demo.hex");
        EXPECT_EQ(JoinPath(FolderOf(c.in, false), "x.ozd"), std::string(c.folder) + "x.ozd");
        EXPECT_EQ(WithTrailingSlash(FolderOf(c.in, false)), c.folder);
#ifdef _WIN32
        EXPECT_EQ(ToSystemPath(c.in), c.system);
#endif
    }
}

#ifdef _WIN32
// Files and folders named outside ASCII and the ANSI code page, reached by a drive path and by the
// system's verbatim form of it.
TEST(Path, WideNamesAndVerbatimPathsOpen)
{
    ScopedTempFolder tmp;
    const std::string folder = JoinPath(tmp.Path(), "w\u00e9\u4e2d");
    const std::string verbatim = "\\\\?\\" + ToSystemPath(folder);
    ASSERT_TRUE(CreateFolders(verbatim + "\\sub"));
    EXPECT_TRUE(IsDirectory(folder + "/sub"));
    ASSERT_TRUE(WriteFileBytes(verbatim + "\\na\u00efve.txt", "one"));
    std::string text;
    ASSERT_TRUE(ReadFileBytes(folder + "/na\u00efve.txt", text));
    EXPECT_EQ(text, "one");
    ASSERT_TRUE(WriteFileBytes(folder + "/na\u00efve.txt", "two"));
    ASSERT_TRUE(ReadFileBytes(verbatim + "\\na\u00efve.txt", text));
    EXPECT_EQ(text, "two");
    EXPECT_TRUE(FileExists(verbatim + "\\na\u00efve.txt"));
    EXPECT_TRUE(SameEntry(verbatim, folder));
    EXPECT_TRUE(RemoveFolderTree(verbatim, true));
    EXPECT_FALSE(IsDirectory(folder));
}

// The IDE's text: the process's ANSI code page (1252 or 936 here, as the locale has it; others are
// left out), a character the code page lacks becoming '?'.
TEST(CodePage, TheIdesTextIsInTheAnsiCodePage)
{
    struct Case {
        UINT nCodePage;
        const char* utf8;
        const char* ansi;
    };
    const Case cases[] = {
        {1252, "t2\u00e9\\na\u00efve", "t2\xe9\\na\xefve"},
        {1252, "\u4e2d", "?"},
        {936, "w\u00e9\u4e2d", "w\xa8\xa6\xd6\xd0"},
    };
    bool bTried = false;
    for (const Case& c : cases) {
        if (c.nCodePage != ::GetACP())
            continue;
        bTried = true;
        EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
        if (std::string(c.ansi) != "?") {
            EXPECT_EQ(AnsiToUtf8(c.ansi), c.utf8) << c.utf8;
        }
    }
    if (!bTried)
        GTEST_SKIP() << "no cases for the ANSI code page " << ::GetACP();
}

// Console text in a file: the console's code page (the OEM one without a console), as the console's own
// programs write it; a character the code page lacks becomes '?'. (A console itself shows the text whole:
// WinDrawnWindowTest.cpp, where Wine has a display to give a console a screen.)
TEST(CodePage, ConsoleTextInAFileIsInTheConsolesCodePage)
{
    struct Case {
        UINT nCodePage;
        const char* bytes;
    };
    const Case cases[] = {
        {437, "burn file: C:\\Proj \x82 ?\\Objects\\demo.ozmi"},
        {850, "burn file: C:\\Proj \x82 ?\\Objects\\demo.ozmi"},
        {936, "burn file: C:\\Proj \xa8\xa6 \xd6\xd0\\Objects\\demo.ozmi"},
    };
    const UINT nCodePage = ::GetConsoleOutputCP() ? ::GetConsoleOutputCP() : ::GetOEMCP();
    const auto c =
        std::find_if(std::begin(cases), std::end(cases), [&](const Case& k) { return k.nCodePage == nCodePage; });
    if (c == std::end(cases))
        GTEST_SKIP() << "no case for the console's code page " << nCodePage;
    ScopedTempFolder tmp;
    const std::string file = JoinPath(tmp.Path(), "out.txt");
    std::FILE* pFile = ::_wfopen(win::WidePath(file).c_str(), L"wb");
    ASSERT_NE(nullptr, pFile);
    WriteConsoleText(pFile, "burn file: C:\\Proj \u00e9 \u4e2d\\Objects\\demo.ozmi");
    std::fclose(pFile);
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(file, bytes));
    EXPECT_EQ(c->bytes, bytes) << "code page " << nCodePage;
}
#endif
