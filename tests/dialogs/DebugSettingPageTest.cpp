// The debug settings page ("Debug1"): the flow-step editor and its save into the chip's description
// file, the switches, and the board buttons against a simulated board.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "common/IniFile.h"
#include "core/session/COzmiInfo.h"
#include "core/session/ProjectOptionFile.h"
#include "core/session/ProjectPaths.h"
#include "dialogs/DebugPageFixture.h"
#include "dialogs/DlgDebugSetting.h"
#include "dialogs/DlgParserOzdXml.h"
#include "flash/BurnTestSupport.h"
#include "flash/FlowControl.h"
#include "platform/ui/UiScript.h"
#include "platform/ui/WindowRegistry.h"
#include "platform/window/Window.h"

using namespace dialogtest;
using namespace platform::ui;

namespace {

// Enabled() walks these ids in this order, so "1110111" means the fourth one, the delay flag, is
// greyed.
constexpr int kStepIds[] = {IDC_DBG_STEP_ENABLE,      IDC_DBG_STEP_SET_ICE_TYPE, IDC_DBG_STEP_HARDWARE_RESET,
                            IDC_DBG_STEP_DELAY_RESET, IDC_DBG_STEP_WRITER_MODE,  IDC_DBG_STEP_SOFTWARE_RESET,
                            IDC_DBG_STEP_FORCE_ICE};

class DebugSettingPageTest : public DebugPageTest {
protected:
    // The chip description the page saves into, in a private copy of the driver folder.
    std::string ChipFile() const { return Driver("lib/Option/OZ51F20.ozd"); }
    // The chip file as the page's box names it (with '/' on every system).
    std::string SavedBox() const { return "Save File OK!\\n" + std::filesystem::path(ChipFile()).generic_string(); }
    // Switches to the private driver copy and sets up the session again, so the flow steps come
    // from the copy that ChipFile() names; 0 is the result expected on success.
    void UsePrivateDriver()
    {
        UseDriverCopy();
        ASSERT_EQ(0, g_OzmiInfo.InitSession());
    }
    // Searches the working copy by exact name; -1 when no step has that name.
    static int StepIndex(const char* name)
    {
        const CSafeVector<FlowStepItem>& steps = g_OzmiInfo.m_FlowControl.m_Working;
        for (int i = 0; i < steps.GetSize(); ++i)
            if (steps.GetAt(i).Name == name)
                return i;
        return -1;
    }
    // Builds one '1' or '0' per control, giving a short string that states which step flags can be
    // edited.
    static std::string Enabled(const Dialog& page)
    {
        std::string s;
        for (int id : kStepIds)
            s += page.IsWindowEnabled(id) ? '1' : '0';
        return s;
    }
};

}  // namespace

TEST_F(DebugSettingPageTest, StepFlagsFollowEnableAndStayInTheWorkingCopyUntilSaved)
{
    UsePrivateDriver();
    // Snapshot of the chip file, used to prove that closing without Save writes nothing.
    const std::string before = burntest::ReadFile(ChipFile());
    const int readRom = StepIndex("Test_ReadRom");
    ASSERT_GE(readRom, 0);
    OnPage(kPageDebugSetting, [&](Dialog& page) {
        // The list shows exactly the steps of the working copy.
        ASSERT_EQ(page.GetCount(IDC_DBG_STEP_LIST), g_OzmiInfo.m_FlowControl.m_Working.GetSize());
        EXPECT_EQ(page.GetLBText(IDC_DBG_STEP_LIST, 0), "InitialTarget_ReadID");
        EXPECT_EQ(page.GetCurSel(IDC_DBG_STEP_LIST), 0);
        EXPECT_EQ(Enabled(page), "1111111");
        EXPECT_EQ(page.IsDlgButtonChecked(IDC_DBG_STEP_DELAY_RESET), BST_CHECKED);

        // "Enable" is off in the chip file ("y" is not "Y"): the other flags are greyed.
        page.Select(IDC_DBG_STEP_LIST, readRom);
        EXPECT_EQ(page.IsDlgButtonChecked(IDC_DBG_STEP_ENABLE), BST_UNCHECKED);
        EXPECT_EQ(page.IsDlgButtonChecked(IDC_DBG_STEP_WRITER_MODE), BST_CHECKED);
        // With Enable cleared, only Enable itself stays editable.
        EXPECT_EQ(Enabled(page), "1000000");
        page.Click(IDC_DBG_STEP_ENABLE);
        EXPECT_EQ(Enabled(page), "1110111");  // the delay needs "Set ICE Type" too
        page.Click(IDC_DBG_STEP_SET_ICE_TYPE);
        EXPECT_EQ(Enabled(page), "1111111");
        page.Click(IDC_DBG_STEP_WRITER_MODE);
    });
    // Closed without "Save": the working copy keeps the edits, nothing else changed.
    const FlowStepItem edited = g_OzmiInfo.m_FlowControl.m_Working.GetAt(readRom);
    EXPECT_EQ(edited.Enable, 1);
    EXPECT_EQ(edited.IsChangeHardwareReset, 1);
    EXPECT_EQ(edited.EnterWriterMode, 0);
    // The effective steps still hold the value from the file; only m_Working took the edits.
    EXPECT_EQ(g_OzmiInfo.m_FlowControl.m_Steps.GetAt(readRom).Enable, 0);
    EXPECT_EQ(burntest::ReadFile(ChipFile()), before);
    EXPECT_TRUE(BoxTexts().empty());

    // "Save" makes the edits effective and writes them into the chip file, even a read-only one.
    const mode_t modeBefore = [&] {
        struct stat st { };
        ::chmod(ChipFile().c_str(), 0444);
        ::stat(ChipFile().c_str(), &st);
        return st.st_mode & 07777;
    }();
    EXPECT_EQ(modeBefore, 0444u);
    OnPage(kPageDebugSetting, [&](Dialog& page) { page.Click(IDC_DBG_SAVE); });
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{SavedBox()});
    EXPECT_EQ(g_OzmiInfo.m_FlowControl.m_Steps.GetAt(readRom).Enable, 1);
    const std::string after = burntest::ReadFile(ChipFile());
    const auto at = after.find("\"Test_ReadRom\"");
    ASSERT_NE(at, std::string::npos);
    // Cuts out the single line that holds the step; if no newline follows, substr takes the rest
    // of the file.
    const std::string line = after.substr(at, after.find('\n', at) - at);
    EXPECT_NE(line.find("Enable=\"Y\" IsChangeHardwareReset=\"Y\" EnterWriterMode=\"N\""), std::string::npos) << line;
    struct stat st { };
    ::stat(ChipFile().c_str(), &st);
    EXPECT_EQ(st.st_mode & 0444, 0444u);  // others keep their rights
    // A new set-up reads the saved steps.
    ASSERT_EQ(0, g_OzmiInfo.InitSession());
    EXPECT_EQ(g_OzmiInfo.m_FlowControl.m_Steps.GetAt(readRom).IsChangeHardwareReset, 1);
}

TEST_F(DebugSettingPageTest, ResetBringsTheDefaultsBackAtOnce)
{
    g_OzmiInfo.m_Settings.bDisableFlowDelayTime = 1;
    CFlowControl& flow = g_OzmiInfo.m_FlowControl;
    // Defaults and current steps must differ in size, or the Reset below could not be told apart
    // from doing nothing.
    ASSERT_NE(flow.m_Defaults.GetSize(), flow.m_Steps.GetSize());
    OnPage(kPageDebugSetting, [&](Dialog& page) {
        EXPECT_FALSE(page.IsWindowVisible(IDC_DBG_STEP_DELAY_RESET));
        // Selecting row 1 first makes it visible that Reset moves the selection back to row 0.
        page.Select(IDC_DBG_STEP_LIST, 1);
        page.Click(IDC_DBG_RESET);
        EXPECT_EQ(page.GetCount(IDC_DBG_STEP_LIST), flow.m_Defaults.GetSize());
        EXPECT_EQ(page.GetCurSel(IDC_DBG_STEP_LIST), 0);
    });
    // Reset replaced both the effective and the working steps without any Save.
    ASSERT_EQ(flow.m_Steps.GetSize(), flow.m_Defaults.GetSize());
    ASSERT_EQ(flow.m_Working.GetSize(), flow.m_Defaults.GetSize());
    for (int i = 0; i < flow.m_Defaults.GetSize(); ++i) {
        EXPECT_EQ(flow.m_Steps.GetAt(i).Name, flow.m_Defaults.GetAt(i).Name);
        EXPECT_EQ(flow.m_Working.GetAt(i).Enable, flow.m_Defaults.GetAt(i).Enable);
    }
}

TEST_F(DebugSettingPageTest, ClosingThePageOrDestroyingItSavesAndAChipNameWithAFolderIsRefused)
{
    UsePrivateDriver();
    OnPage(kPageDebugSetting, [&](Dialog& page) {
        // Closing the page by WM_CLOSE saves once, seen as one box.
        platform::win::SendMessage(page.GetSafeHwnd(), WM_CLOSE, 0, 0);
        EXPECT_EQ(BoxTexts().size(), 1u);
    });
    OnPage(kPageDebugSetting, [&](Dialog& page) {
        dynamic_cast<CDlgDebugSetting&>(page).DestroyWindow();
        EXPECT_FALSE(page.IsOpen());
    });
    EXPECT_EQ(BoxTexts(), std::vector<std::string>(2, SavedBox()));

    ClearJournal();
    const std::string outside = Driver("lib/OZ51F20.ozd");
    // A copy of the chip file is placed where "../OZ51F20" would lead, so any write through that
    // name would make the two files differ.
    burntest::WriteFile(outside, burntest::ReadFile(ChipFile()));
    gstrChipName = "../OZ51F20";
    OnPage(kPageDebugSetting, [&](Dialog& page) { page.Click(IDC_DBG_SAVE); });
    // The name is put back before the asserts, since a failing ASSERT would return and leave it
    // changed.
    gstrChipName = "OZ51F20";
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0].rfind("Save File Failed!", 0), 0u) << BoxTexts()[0];
    // The file outside still equals the chip file, so the refused save wrote nothing there.
    EXPECT_EQ(burntest::ReadFile(outside), burntest::ReadFile(ChipFile()));
}

TEST_F(DebugSettingPageTest, SwitchesLoadFromAndWriteTheProjectAndTheCentralObject)
{
    WriteProjectOption(kSectionDebugState, kKeyDbgSkipReadId, "7");
    g_OzmiInfo.m_bForceErase = 1;
    OnPage(kPageDebugSetting, [&](Dialog& page) {
        EXPECT_EQ(page.IsDlgButtonChecked(IDC_DBG_SKIP_READ_ID), BST_CHECKED);
        EXPECT_EQ(g_OzmiInfo.m_nDbgSkipReadId, 7);
        EXPECT_EQ(page.IsDlgButtonChecked(IDC_DBG_FORCE_ERASE), BST_CHECKED);
        EXPECT_EQ(page.IsDlgButtonChecked(IDC_DBG_LOG_FILE), BST_UNCHECKED);

        page.Click(IDC_DBG_LOG_FILE);
        EXPECT_EQ(Key(kSectionDebugState, kKeyDbgLog), "1");
        EXPECT_TRUE(g_OzmiInfo.m_MainLog.IsEnabled());
        page.Click(IDC_DBG_OZMI_COPY);
        page.Click(IDC_DBG_SKIP_READ_ID);
        EXPECT_EQ(Key(kSectionDebugState, kKeyDbgSkipReadId), "0");
        // Changes the key behind the page's back; the next switch click writes the page's own
        // value, 0, over it.
        WriteProjectOption(kSectionDebugState, kKeyDbgSkipReadId, "5");
        page.Click(IDC_DBG_WRITE_CODE_MSGBOX);  // stores "Skip Read ID" again
        EXPECT_EQ(Key(kSectionDebugState, kKeyDbgSkipReadId), "0");
        page.Click(IDC_DBG_SHOW_UPDATER);
        EXPECT_EQ(StateByte(CSharedStateHolder::kShowUpdaterOffset), 1);
        for (int id : {IDC_DBG_MSGBOX_DOWNLOAD, IDC_DBG_MSGBOX_READCODE, IDC_DBG_UNLOCK_ERASE, IDC_DBG_FORCE_ERASE})
            page.Click(id);

        page.Type(IDC_DBG_READID_RETRY, "3");
        page.Type(IDC_DBG_READID_RETRY, "");
        page.Type(IDC_DBG_READID_RETRY, "x");
        page.Type(IDC_DBG_READID_DELAY, "25");
    });
    EXPECT_EQ(Key(kSectionDebugState, kKeyDbgOzmiCopyFile), "1");
    EXPECT_EQ(g_OzmiInfo.m_nDbgOzmiCopyFile, 1);
    EXPECT_EQ(g_OzmiInfo.m_nDbgSkipReadId, 0);
    EXPECT_EQ(g_OzmiInfo.m_bShowMsgBoxBeforeDownload, 1);
    EXPECT_EQ(g_OzmiInfo.m_bShowMsgBoxBeforeReadCode, 1);
    EXPECT_EQ(g_OzmiInfo.m_bUnlockProtectPlusErase, 1);
    EXPECT_EQ(g_OzmiInfo.m_bForceErase, 0);
    EXPECT_EQ(g_OzmiInfo.m_Settings.READID_RETRY_COUNT, 3);
    EXPECT_EQ(g_OzmiInfo.m_Settings.READID_DELAY_TIME, 25);

    // A missing key reads as off; "ShowUpdater" starts off whatever the block holds.
    RemoveOptionFile();
    OnPage(kPageDebugSetting, [&](Dialog& page) {
        EXPECT_EQ(page.IsDlgButtonChecked(IDC_DBG_SKIP_READ_ID), BST_UNCHECKED);
        // The show-updater byte was set to 1 earlier, yet the box opens unchecked.
        EXPECT_EQ(page.IsDlgButtonChecked(IDC_DBG_SHOW_UPDATER), BST_UNCHECKED);
    });
    EXPECT_EQ(g_OzmiInfo.m_nDbgSkipReadId, 0);
}

TEST_F(DebugSettingPageTest, ReadRomDumpsTheWholeFlashOrLeavesTheFileAlone)
{
    StartBoards();
    // Loads the project's HEX output into the board, so the dump has known content to compare.
    Boards().Ctl(0, "load " + Project("Objects/demo.hex"));
    const std::string dump = Project("dump.bin");
    burntest::WriteFile(dump, "old");
    OnPage(kPageDebugSetting, [&](Dialog& page) {
        // The script types the dump path, presses OK, then answers yes to the box that follows.
        SetScript("type 1152 " + dump + "; ok; box yes");
        page.Click(IDC_DBG_READ_ROM);
        EXPECT_FALSE(g_OzmiInfo.IsTargetConnected());
        // The file holds the whole 0x4000-byte code space, exactly as the board reports it.
        EXPECT_EQ(burntest::ReadFile(dump), Dump("code", 0, 0x4000));

        EXPECT_EQ(BoxTexts().back(), "Read Rom OK");

        // The ID check reads twice; the dump's read fails: the old file stays.
        burntest::WriteFile(dump, "old");
        Boards().Ctl(0, "fault R6 fail after=2");
        SetScript("type 1152 " + dump + "; ok; box yes");
        page.Click(IDC_DBG_WRITE_ROM);  // the same dump
        // Clearing the fault right away keeps it from touching later clicks.
        Boards().Ctl(0, "fault clear");
        EXPECT_EQ(BoxTexts().back(), "Read Rom Failed");
        EXPECT_EQ(burntest::ReadFile(dump), "old");
        EXPECT_FALSE(g_OzmiInfo.IsTargetConnected());

        ClearJournal();
        SetScript("cancel");
        page.Click(IDC_DBG_READ_ROM);
        // Cancelling the prompt shows no box and leaves the board released as well.
        EXPECT_FALSE(g_OzmiInfo.IsTargetConnected());
        EXPECT_TRUE(BoxTexts().empty());
    });
}

TEST_F(DebugSettingPageTest, DownloadReportsAndReleasesTheBoard)
{
    // A transport with no boards makes the download fail; afterwards the ROM buffer is freed and
    // the target is not connected.
    NoBoards();
    OnPage(kPageDebugSetting, [&](Dialog& page) { page.Click(IDC_DBG_DOWNLOAD); });
    ASSERT_FALSE(BoxTexts().empty());
    EXPECT_EQ(BoxTexts().back(), "Download Failed!");
    EXPECT_FALSE(g_OzmiInfo.IsTargetConnected());
    EXPECT_EQ(g_OzmiInfo._pROMBuf, nullptr);

    StartBoards();
    ClearJournal();
    OnPage(kPageDebugSetting, [&](Dialog& page) { page.Click(IDC_DBG_DOWNLOAD); });
    ASSERT_FALSE(BoxTexts().empty());
    EXPECT_EQ(BoxTexts().back(), "Download successful!");
    // Two whole records of the project's HEX output, as srec_cat reads them.
    const std::string image = burntest::SrecImage(Project("Objects/demo.hex"), 0x200);
    ASSERT_EQ(image.size(), 0x200u);
    // Compares a 0x40-byte window inside the 0x200-byte image, 0x15C up to 0x19C, against the same
    // range read back from the board.
    EXPECT_EQ(Dump("code", 0x15C, 0x40), image.substr(0x15C, 0x40));
    EXPECT_FALSE(g_OzmiInfo.IsTargetConnected());
}

TEST_F(DebugSettingPageTest, FirmwareAndTheChipFileSaveDialog)
{
    StartBoards();
    Boards().Ctl(0, "replug update");
    OnPage(kPageDebugSetting, [&](Dialog& page) {
        SetScript("cancel");
        // Cancelling the file prompt starts no update and shows no box.
        page.Click(IDC_DBG_UPDATE_FIRMWARE);
        EXPECT_TRUE(BoxTexts().empty());
        SetScript(std::string("type 1152 ") + HX_DRIVER_DIR + "/PomraFW.bin; ok");
        page.Click(IDC_DBG_UPDATE_FIRMWARE);
        // Reads three bytes back from the board's firmware space, to show the chosen file reached
        // it.
        EXPECT_EQ(Boards().Ctl(0, "dump fw 8221 3"), std::string("\xC0\x95\x03", 3));

        std::string source;
        SetScript("");
        // The queued call reads the source field while the save dialog is open, before OK closes
        // it.
        AppendScriptCall([&](Dialog& d) { source = d.GetDlgItemText(IDC_PARSER_SOURCE); });
        AppendScript("ok");
        page.Click(IDC_DBG_SAVE_NEW_FILE);
        // The source path is built from the driver folder with backslashes, whatever the host
        // system.
        EXPECT_EQ(source, gstrDriverFolder + "\\lib\\Option\\OZ51F20.ozd");
    });
}
