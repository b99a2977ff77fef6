/*
 * Gives each burn test its own state folder as XDG_STATE_HOME, an empty board list and a cleared
 * UI script and journal, and undoes the environment afterwards. NewSession replaces the session
 * for a chip and pins the burn-file maker's time. CopyDriverFolder gives the current session a
 * private driver copy.
 */
#include "BurnTestSession.h"

#include <cstdlib>
#include <filesystem>

#include "BurnTestSupport.h"
#include "TestEnv.h"
#include "platform/SystemInfo.h"
#include "platform/ui/UiScript.h"

namespace burntest {

void BurnTest::SetUp()
{
    ASSERT_FALSE(m_Tmp.Path().empty());
    std::filesystem::create_directories(Tmp("state"));
    ::setenv("XDG_STATE_HOME", Tmp("state").c_str(), 1);
    ::setenv("HALVORIN_BOARDS", "", 1);
    platform::ui::ClearScript();
    platform::ui::ClearJournal();
}

void BurnTest::TearDown()
{
    session.reset();
    platform::SetLanguageOverride(0);
    ::unsetenv("XDG_STATE_HOME");
    ::unsetenv("HALVORIN_BOARDS");
}

void BurnTest::NewSession(const std::string& chip)
{
    session = std::make_unique<CBurnTestSession>();
    ASSERT_TRUE(session->SetUpChip(chip));
    session->m_BurnFileMaker.m_LocalTime = FixedTime;
}

std::string BurnTest::CopyDriverFolder()
{
    const std::string folder = Tmp("driver");
    std::filesystem::copy(HX_DRIVER_DIR, folder, std::filesystem::copy_options::recursive);
    // Without a session the copy is still made, but no session points at it; a later NewSession
    // sets up its own driver folder.
    if (session)
        session->m_strDriverFolder = folder;
    return folder;
}

}  // namespace burntest
