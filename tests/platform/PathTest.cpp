#include <gtest/gtest.h>

#include "platform/Path.h"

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
