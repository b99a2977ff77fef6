/*
 * Checks the window helpers against the scripted UI layer: formatted message boxes and their
 * journal lines, packed text extents, scroll ranges and screen centring.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/WindowUtil.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiScript.h"

TEST(WindowUtil, MessageBoxPrintf)
{
    platform::ui::ClearJournal();
    // The script answers no, so the yes/no box returns IDNO while the OK-only box still returns
    // IDOK.
    ASSERT_TRUE(platform::ui::SetScript("box no"));
    EXPECT_EQ(MessageBoxPrintf(nullptr, MB_YESNO, "Write %s?", "a.ver"), IDNO);
    EXPECT_EQ(MessageBoxPrintf(nullptr, 0, "%d bytes", 12), IDOK);
    std::string longText(3000, 'x');
    // Formatted text is cut to 1023 characters, so a 3000-character argument shows up as 1023 x's
    // and never 1024.
    MessageBoxPrintf(nullptr, 0, "%s", longText.c_str());
    auto journal = platform::ui::Journal();
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_NE(journal[0].find("\" \" \"Write a.ver?\" [yes no] -> 7"), std::string::npos) << journal[0];
    // A type of 0 or less asks with the question icon.
    EXPECT_NE(journal[1].find("\" \" \"12 bytes\" [ok] question -> 1"), std::string::npos) << journal[1];
    EXPECT_NE(journal[2].find("\"" + std::string(1023, 'x') + "\""), std::string::npos);
    EXPECT_EQ(journal[2].find(std::string(1024, 'x')), std::string::npos);
    platform::ui::ClearScript();
}

TEST(WindowUtil, ExtentScrollRangeAndCentring)
{
    using namespace platform::ui;
    const SIZE abc = TextExtent("abc");
    // Height sits in the high 16 bits and width in the low 16; with a length of 3 only "abc" of
    // "abcdef" is measured.
    EXPECT_EQ(GetTextExtentPacked(nullptr, "abcdef", 3), static_cast<DWORD>(abc.cy) << 16 | static_cast<DWORD>(abc.cx));
    PaintContext dc;
    EXPECT_EQ(GetTextExtentPacked(&dc, "ab", 10), GetTextExtentPacked(nullptr, "ab", 2));  // stops at the text's end
    // A zero length measures nothing, so the width half is 0.
    EXPECT_EQ(GetTextExtentPacked(&dc, "ab", 0) & 0xFFFF, 0u);

    DialogTemplate tmpl;
    tmpl.nId = 900;
    tmpl.strTitle = "w";
    tmpl.cx = 101;
    tmpl.cy = 40;
    Dialog dlg(tmpl);
    ASSERT_TRUE(dlg.Create());
    SetScrollRangeAndPage(dlg.GetSafeHwnd(), SB_HORZ, 0, 250, false);
    SetScrollRangeAndPage(dlg.GetSafeHwnd(), SB_VERT, 7, 0, false);
    EXPECT_EQ(dlg.GetScrollRange(SB_HORZ), (std::pair<int, int>{0, 350}));
    EXPECT_EQ(dlg.GetScrollRange(SB_VERT), (std::pair<int, int>{0, 100}));

    const RECT before = dlg.GetWindowRect();
    const int w = before.right - before.left, h = before.bottom - before.top;
    CenterWindowOnScreen(dlg.GetSafeHwnd());
    const RECT after = dlg.GetWindowRect();
    // Centring puts the left edge at half the spare width and keeps the size, so a 200-wide window
    // on a 1000-wide screen would land at 400.
    EXPECT_EQ(after.left, (kScreenWidth - w) / 2);
    EXPECT_EQ(after.top, (kScreenHeight - h) / 2);
    EXPECT_EQ(after.right - after.left, w);
    EXPECT_EQ(after.bottom - after.top, h);
    CenterWindowOnScreen(nullptr);  // no window: nothing happens
    dlg.DestroyWindow();
}
