/*
 * Prepares and serves the option-dialog tests: SetUp runs the base set-up, gives this process its
 * own shared-memory prefix, opens a session in make mode, installs the dialog and QTP form links
 * and empties the headless script and journal, so each test starts with no queued steps or old
 * journal lines. The helpers then read the project option file and message texts, pick opened
 * dialog ids out of the journal, and find open dialogs, failing the test instead of crashing when
 * one is absent.
 */
#include "dialogs/DialogFixture.h"

#include <cstdio>
#include <cstdlib>

#include "TestEnv.h"
#include "common/IniFile.h"
#include "core/session/COzmiInfo.h"
#include "core/session/ProjectOptionFile.h"
#include "dialogs/DialogLaunchers.h"
#include "platform/Path.h"
#include "platform/ui/UiScript.h"
#include "platform/ui/WindowRegistry.h"
#include "qtp/QtpForm.h"

namespace dialogtest {

void DialogTest::SetUp()
{
    SetupTest::SetUp();
    ::setenv("HALVORIN_SHM_PREFIX", ("dlgtest-" + std::to_string(::getpid()) + "-").c_str(), 1);
    g_OzmiInfo.m_bMakeMode = 1;
    // m_bMakeMode is set before InitSession so the session starts in that mode; a non-zero result
    // aborts the test.
    ASSERT_EQ(0, g_OzmiInfo.InitSession());
    InstallDialogLinks();
    InstallQtpFormLink();
    platform::ui::ClearScript();
    platform::ui::ClearJournal();
}

void DialogTest::TearDown()
{
    platform::ui::SetActiveWindow(nullptr);
    SetupTest::TearDown();
}

bool DialogTest::DropClosingCancel()
{
    platform::ui::ScriptStep step;
    // Succeeds only when exactly one step is left, so a script that still holds other unused steps
    // is not hidden.
    if (platform::ui::PendingSteps() != 1 || !platform::ui::TakeStep(step))
        return false;
    if (step.kind == platform::ui::ScriptStep::Kind::Cancel)
        return true;
    platform::ui::FailScript(step, "no dialog or message box took it");
    return false;
}

std::string DialogTest::Key(const char* section, const char* key) const
{
    std::string value;
    GetIniValue(OptionFile().c_str(), section, key, value);
    return value;
}

bool DialogTest::OptionFileExists() const { return platform::FileExists(OptionFile()); }

void DialogTest::RemoveOptionFile() const { std::remove(OptionFile().c_str()); }

std::string DialogTest::Text(const char* key)
{
    std::string text;
    g_OzmiInfo.GetText(key, text);
    return text;
}

std::vector<int> DialogTest::DialogsOpened()
{
    std::vector<int> ids;
    // The id sits right after the seven characters of "dialog ", so "dialog 105 open page" gives
    // 105 from atoi.
    for (const std::string& line : platform::ui::Journal())
        if (line.rfind("dialog ", 0) == 0 && line.find(" open ") != std::string::npos)
            ids.push_back(std::atoi(line.c_str() + 7));
    return ids;
}

platform::ui::Dialog& Open(int templateId)
{
    platform::ui::Dialog* d = platform::ui::FindOpenDialog(templateId);
    if (!d) {
        ADD_FAILURE() << "dialog " << templateId << " is not open";
        // Static, so the returned reference stays valid after the call; every failed lookup shares
        // this one empty dialog.
        static platform::ui::Dialog none(platform::ui::DialogTemplate{});
        return none;
    }
    return *d;
}

}  // namespace dialogtest
