// The option dialogs drawn on Windows, driven by the scripts the Linux dialog tests use: run under
// wine64 with a display (xvfb-run), on the chip data of the driver folder HALVORIN_TEST_DRIVER names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/IniFile.h"
#include "core/ProjectOptionFile.h"
#include "dialogs/DlgSetting.h"
#include "dialogs/WinDialogSetup.h"
#include "ice/SelectDeviceDlg.h"
#include "platform/Path.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogWindow.h"
#include "platform/ui/UiScript.h"

namespace {

class WinDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* driver = std::getenv("HALVORIN_TEST_DRIVER");
        ASSERT_NE(driver, nullptr) << "HALVORIN_TEST_DRIVER names no driver folder with chip data";
        m_strProject = wintest::SetUpDialogs(driver, HX_SOURCE_DIR "/testdata/project");
        ASSERT_FALSE(m_strProject.empty());
        platform::ui::ClearJournal();
    }
    std::string OptionFile() const { return m_strProject + "/Objects/demo_.ozd"; }
    bool Journaled(const std::string& line) const
    {
        const std::vector<std::string> journal = platform::ui::Journal();
        return std::find(journal.begin(), journal.end(), line) != journal.end();
    }

    std::string m_strProject;
};

int RunDeviceChoice()
{
    CSelectDeviceDlg dlg(DevOZ4710ICE);
    const int result = dlg.DoModal();
    return dlg.Selection() == ICE_NO_SELECTION ? result : -1;
}

TEST_F(WinDialogTest, TheOptionDialogsTakeTheirScriptsOnTheRealControls)
{
    const struct {
        const char* name;
        const char* script;
        std::function<int()> run;
        int result;
        std::vector<std::string> journal;
        std::size_t nDrawnNotifications;
        bool bSavesOptions;
    } cases[] = {
        {"settings",
         "select 5109 2; select 5109 0; ok",
         [] { return RunSettingDialog(); },
         IDOK,
         {"dialog 5111 open \"Setting...\"", "dialog 5113 open \"\"", "dialog 5114 open \"\"", "dialog 5111 end 1"},
         3,
         true},
        {"settings cancelled", "cancel", [] { return RunSettingDialog(); }, IDCANCEL, {"dialog 5111 end 2"}, 0, false},
        {"smart option", "ok", [] { return RunSmartOptionDialog("OZ51F20"); }, IDOK, {}, 1, false},
        {"device choice", "close", [] { return RunDeviceChoice(); }, IDCANCEL, {"dialog 5124 end 2"}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(OptionFile().c_str());
        platform::ui::ClearJournal();
        ASSERT_TRUE(platform::ui::SetScript(c.script));
        const std::size_t nBefore = platform::ui::detail::DrawnNotificationCount();
        EXPECT_EQ(c.run(), c.result);
        EXPECT_EQ(platform::ui::TakeScriptFailure(), "");
        for (const std::string& line : c.journal)
            EXPECT_TRUE(Journaled(line)) << line;
        EXPECT_EQ(platform::ui::detail::DrawnNotificationCount() - nBefore, c.nDrawnNotifications);
        std::string sysCfg;
        GetIniValue(OptionFile().c_str(), kSectionDataState, kKeySysCfg, sysCfg);
        EXPECT_EQ(!sysCfg.empty(), c.bSavesOptions) << sysCfg;
    }
}

}  // namespace
