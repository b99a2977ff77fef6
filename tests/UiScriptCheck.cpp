// Every test that plays the user through the dialog script fails when the script did: a step that
// matched nothing, or steps that no dialog or box took by the end of the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/ui/UiScript.h"

namespace {

class UiScriptCheck : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        platform::ui::FailLeftoverSteps();
        const std::string failure = platform::ui::TakeScriptFailure();
        if (!failure.empty())
            ADD_FAILURE() << "the dialog script failed at " << failure;
    }
};

const bool g_bInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new UiScriptCheck);
    return true;
}();

#ifdef _WIN32
// The tests are an unattended run: without the script variable Windows shows the system's message box,
// which nobody answers (under Wine without a display it fails at once). Programs the tests start
// inherit it. The blank script has no steps; a test sets its own.
const bool g_bUnattended = [] {
    if (!std::getenv("HALVORIN_UI_SCRIPT"))
        _putenv_s("HALVORIN_UI_SCRIPT", " ");
    return true;
}();
#endif

}  // namespace
