// The download test page ("Debug2"): HEX files written block by block into a simulated board, the chip
// ID written and read, and the page's switches.
#include <gtest/gtest.h>

#include "core/session/COzmiInfo.h"
#include "core/session/ProjectOptionFile.h"
#include "dialogs/DebugPageFixture.h"
#include "dialogs/DlgDownloadTest.h"
#include "flash/BurnTestSupport.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/UiScript.h"

using namespace dialogtest;
using namespace platform::ui;

namespace {

// The fixture adds only a HEX-writing helper. Boards, project paths, page opening, memory dumps
// and message-box texts all come from DebugPageTest.
class DownloadTestPageTest : public DebugPageTest {
protected:
    // Two blocks apart: 01 02 03 04 at 0x10 and AA BB at 0x200.
    std::string TwoBlockHex()
    {
        const std::string path = Project("two.hex");
        // Two data records and an end record. Everything between the first block's end and 0x200
        // is left unwritten, so the dumps can show what the page does to bytes outside the blocks.
        burntest::WriteFile(path, ":0400100001020304E2\n:02020000AABB97\n:00000001FF\n");
        return path;
    }
};

}  // namespace

TEST_F(DownloadTestPageTest, DownloadsANamedFileOrTheProjectsOwnOutput)
{
    StartBoards();
    const std::string hex = TwoBlockHex();
    OnPage(kPageDownloadTest, [&](Dialog& page) {
        page.Type(IDC_DLTEST_HEX_PATH, hex);
        page.Click(IDC_DLTEST_DOWNLOAD);
        // The dump starts at 0x0E, two bytes before the first block and running two bytes past it.
        // Reading 0xFF there shows that a download without an erase left the surrounding flash as
        // the simulated board held it.
        EXPECT_EQ(Dump("code", 0x0E, 8), std::string("\xFF\xFF\x01\x02\x03\x04\xFF\xFF", 8));
        EXPECT_EQ(Dump("code", 0x200, 2), "\xAA\xBB");

        // Erase first: the chip's flash is zero outside the blocks.
        page.Click(IDC_DLTEST_ERASE);
        // The same file downloaded after the erase must fill only the block addresses. Its
        // neighbours then read zero instead of 0xFF.
        page.Click(IDC_DLTEST_DOWNLOAD);
        EXPECT_EQ(Dump("code", 0x0E, 8), std::string("\0\0\x01\x02\x03\x04\0\0", 8));

        // No file named: the project's own HEX output, which srec_cat reads the same.
        page.Type(IDC_DLTEST_HEX_PATH, "");
        // With the path box empty the page falls back to the project's own Objects/demo.hex. That
        // result is only checked after the page closes.
        page.Click(IDC_DLTEST_DOWNLOAD);
    });
    // The size check makes sure a short image cannot pass the whole-range comparison that follows
    // against the first 0x1000 bytes of code.
    const std::string image = burntest::SrecImage(Project("Objects/demo.hex"), 0x1000);
    ASSERT_EQ(image.size(), 0x1000u);
    EXPECT_EQ(Dump("code", 0, 0x1000), image);
    // Three downloads must give exactly three success boxes; any failure box in between would make
    // the vectors differ.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>(3, "Download Successful!"));
    // The board was let go each time.
    EXPECT_FALSE(g_OzmiInfo.IsTargetConnected());
    // Release is checked from both sides: the session's connection flag, and the simulated board's
    // own status reporting it running again.
    EXPECT_NE(Boards().Ctl(0, "status").find("target=running"), std::string::npos);
}

TEST_F(DownloadTestPageTest, AFailedDownloadSaysSoAndLetsTheBoardGo)
{
    StartBoards();
    const std::string hex = TwoBlockHex();
    OnPage(kPageDownloadTest, [&](Dialog& page) {
        page.Type(IDC_DLTEST_HEX_PATH, Project("missing.hex"));
        // An unreadable path gives the first failure box.
        page.Click(IDC_DLTEST_DOWNLOAD);
        ASSERT_FALSE(BoxTexts().empty());
        EXPECT_EQ(BoxTexts().back(), "Download Failed!");
        // The W6 count is taken before the fault is armed, so the later comparison proves that the
        // retry really wrote to the board.
        const int writes = Count("W6");
        // The W6 command on board 0 is armed to fail once. The next download fails, and the one
        // after it runs without the fault.
        Boards().Ctl(0, "fault W6 fail times=1");
        page.Type(IDC_DLTEST_HEX_PATH, hex);
        page.Click(IDC_DLTEST_DOWNLOAD);
        EXPECT_EQ(BoxTexts().back(), "Download Failed!");
        // Released after the failure: the next download claims the same board again.
        page.Click(IDC_DLTEST_DOWNLOAD);
        EXPECT_EQ(BoxTexts().back(), "Download Successful!");
        EXPECT_GT(Count("W6"), writes);
    });
}

TEST_F(DownloadTestPageTest, WithoutABoardNothingIsReportedDone)
{
    // Without boards, every button must end in its failure box and none in a success box. Both ID
    // buttons must stay enabled afterwards.
    NoBoards();
    const std::string hex = TwoBlockHex();
    OnPage(kPageDownloadTest, [&](Dialog& page) {
        page.Type(IDC_DLTEST_HEX_PATH, hex);
        page.Click(IDC_DLTEST_DOWNLOAD);
        page.Click(IDC_DLTEST_WRITE_ID);
        page.Click(IDC_DLTEST_READ_ID);
        EXPECT_TRUE(page.IsWindowEnabled(IDC_DLTEST_READ_ID));
        EXPECT_TRUE(page.IsWindowEnabled(IDC_DLTEST_WRITE_ID));
    });
    const std::vector<std::string> boxes = BoxTexts();
    for (const char* text : {"Download Successful!", "WriteID OK!"})
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), text), 0) << text;
    // Each failure text appears exactly once, one per button clicked.
    for (const char* text : {"Download Failed!", "WriteID Failed!", "ReadID Failed!"})
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), text), 1) << text;
    EXPECT_FALSE(g_OzmiInfo.IsTargetConnected());
}

TEST_F(DownloadTestPageTest, WritesAndReadsTheChipId)
{
    StartBoards();
    OnPage(kPageDownloadTest, [&](Dialog& page) {
        // The ID box starts filled before any button is pressed.
        EXPECT_EQ(page.GetDlgItemText(IDC_DLTEST_ID), "0x7A1020");
        page.Type(IDC_DLTEST_ID, "0x7A1040");
        page.Click(IDC_DLTEST_WRITE_ID);
        // The ID bytes land at the start of the nvr area in typed order, most significant first.
        EXPECT_EQ(Dump("nvr", 0, 3), "\x7A\x10\x40");
        EXPECT_FALSE(g_OzmiInfo.IsTargetConnected());
        // Reading shows the stored ID as the second box. Like the write, it leaves the target
        // disconnected afterwards.
        page.Click(IDC_DLTEST_READ_ID);
        EXPECT_FALSE(g_OzmiInfo.IsTargetConnected());
        // Seven digits exceed the six-digit limit. The write is refused with the third box, and
        // the nvr keeps 0x7A1040, as checked after the page.
        page.Type(IDC_DLTEST_ID, "1234567");
        page.Click(IDC_DLTEST_WRITE_ID);
    });
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{"WriteID OK!", "0x7A1040",
                                        "The ID must be a hexadecimal number of at most six digits."}));
    EXPECT_EQ(Dump("nvr", 0, 3), "\x7A\x10\x40");
}

TEST_F(DownloadTestPageTest, SwitchesReachTheCentralObjectAndThe12KKey)
{
    // Session values are set before the page opens, so both the initial check state and the
    // toggled end values can be told apart.
    g_OzmiInfo.m_bSkipReadPc = 1;
    g_OzmiInfo.m_bPageLock12K = 0;
    OnPage(kPageDownloadTest, [&](Dialog& page) {
        EXPECT_EQ(page.IsDlgButtonChecked(IDC_DLTEST_SKIP_PC), BST_CHECKED);
        page.Click(IDC_DLTEST_SKIP_PC);
        page.Click(IDC_DLTEST_SKIP_SFR);
        page.Click(IDC_DLTEST_SKIP_XRAM);
        page.Click(IDC_DLTEST_SKIP_33TO3A);
        page.Click(IDC_DLTEST_PAGELOCK_12K);
        // The page lock key reaches the project option file at the click itself, without waiting
        // for OK.
        EXPECT_EQ(Key(kSectionFunctionEnable, kKeyPageLock12K), "0");

        // "..." empties the path first: Cancel leaves it empty.
        page.Type(IDC_DLTEST_HEX_PATH, "old.hex");
        SetScript("cancel");
        page.Click(IDC_DLTEST_BROWSE);
        EXPECT_EQ(page.GetDlgItemText(IDC_DLTEST_HEX_PATH), "");
        // The script types a name without extension into control 1152 and confirms. The page then
        // shows it with ".hex" added.
        SetScript("type 1152 " + Project("x") + "; ok");
        page.Click(IDC_DLTEST_BROWSE);
        EXPECT_EQ(page.GetDlgItemText(IDC_DLTEST_HEX_PATH), Project("x.hex"));
    });
    EXPECT_EQ(g_OzmiInfo.m_bSkipReadPc, 0);
    EXPECT_EQ(g_OzmiInfo.m_bSkipReadSfr, 1);
    EXPECT_EQ(g_OzmiInfo.m_bSkipReadXram, 1);
    EXPECT_EQ(g_OzmiInfo.m_bSkip33To3ACheck, 1);
    // The session value is zeroed first, so the 1 read afterwards can only come from the option
    // file that LoadProjectOptions reloads.
    g_OzmiInfo.m_bPageLock12K = 0;
    ASSERT_TRUE(g_OzmiInfo.LoadProjectOptions());
    EXPECT_EQ(g_OzmiInfo.m_bPageLock12K, 1);
}
