// The buttons and icon of the boxes the option dialogs choose for themselves.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/session/COzmiInfo.h"
#include "core/session/DriverState.h"
#include "core/session/ProjectPaths.h"
#include "dialogs/DialogFixture.h"
#include "dialogs/DialogLaunchers.h"
#include "platform/FileFault.h"
#include "platform/Path.h"
#include "platform/ui/UiScript.h"

using namespace dialogtest;
using namespace platform::ui;

namespace {

// "[BUTTONS] ICON" of each box in the journal.
std::vector<std::string> Looks()
{
    // Collects only message-box lines from the journal, so any other journal entry is ignored.
    std::vector<std::string> looks;
    for (const std::string& line : Journal()) {
        if (line.rfind("box ", 0) != 0)
            continue;
        // Takes what lies between the closing quote of the box text and the arrow. In box "C" "T"
        // [ok] question -> ok, quote is the last '"' before " -> ", and skipping that quote and
        // the space gives "[ok] question".
        const size_t arrow = line.rfind(" -> ");
        const size_t quote = line.rfind('"', arrow);
        looks.push_back(line.substr(quote + 2, arrow - quote - 2));
    }
    return looks;
}

// Adds nothing to DialogTest; it is there so the test has its own fixture name.
class BoxLooksTest : public DialogTest { };

}  // namespace

TEST_F(BoxLooksTest, EachBoxHasTheButtonsAndIconItsQuestionNeeds)
{
    struct Case {
        const char* what;
        std::function<void()> raise;
        std::vector<std::string> looks;
    };
    // Most cases expect one box holding an ok button and the question icon.
    const std::vector<std::string> question = {"[ok] question"};  // the formatting box's own type
    // With the watchdog on the General page says first that debugging turns it off.
    const std::string watchdogNotice = "[ok]";
    // Each case sets up one situation, runs a dialog through a queued script, and lists the boxes
    // it should raise, in order.
    const std::vector<Case> cases = {
        {"Smart Option without the chip's description file",
         [] {
             SetScript("cancel");
             RunSmartOptionDialog("OZ51F99");
         },
         question},
        {"General page with a device not in the chip list",
         [] {
             // Writes a device name straight into the global buffer, so the General page opens on
             // a chip its list does not hold.
             std::strcpy(gszDeviceName, "OZ51F99");
             SetScript("cancel");
             RunSettingDialog();
         },
         question},
        {"Reset Option with the watchdog on",
         [] {
             // With the watchdog on, the notice box comes before the box the case is about, which
             // is why watchdogNotice leads the expected list.
             g_OzmiInfo.m_bWdtEnabled = 1;
             SetScript("click 5119; box no; cancel");
             RunSettingDialog();
         },
         {watchdogNotice, "[yes no] question"}},
        {"Smart Option's OK with the watchdog on",
         [] {
             g_OzmiInfo.m_bWdtEnabled = 1;
             SetScript("click 5112; select 1283 2; ok; box no; cancel; cancel");
             RunSettingDialog();
         },
         {watchdogNotice, "[yes no] question"}},
        {"Make Version Info",
         [] {
             SetScript("click 5032; box no; cancel");
             RunSettingDialog();
         },
         {"[yes no]"}},
        {"A switch the option file cannot keep",
         [this] {
             // Gives the option file a section before the hook goes in, so the file exists when
             // canonical resolves its path.
             setuptest::WriteText(OptionFile(), "[Project Data state]\r\nICE_MESS = 1\r\n");
             const std::string file = std::filesystem::canonical(OptionFile()).string();
             // While this scoped hook lives it is asked about file steps and answers true only for
             // the option file and its folder; under it, the click's save ends in an error box.
             platform::ScopedFileStepHook readOnly([&](platform::FileStep, const std::string& path) {
                 return path == file || path == platform::FolderOf(file, false);
             });
             SetScript("click 5037; box ok; cancel");
             RunSettingDialog();
         },
         {"[ok] error"}},
        {"Make *.ozmi",
         [] {
             SetScript("click 5031; box ok; cancel");
             RunSettingDialog();
         },
         {"[ok]"}},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE labels any failure below with the case's description.
        SCOPED_TRACE(c.what);
        // The body runs with SetUp already done, so tearing down and setting up again gives each
        // case fresh state; gtest's own TearDown after the body closes the last case.
        DialogTest::TearDown();
        DialogTest::SetUp();
        c.raise();
        EXPECT_EQ(Looks(), c.looks);
        // A nonzero count would mean the dialog closed before the case's script was used up.
        EXPECT_EQ(PendingSteps(), 0u);
    }
}
