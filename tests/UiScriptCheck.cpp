// Every test that plays the user through the dialog script fails when the script did: a step that
// matched nothing, or steps that no dialog or box took by the end of the test.
#include <gtest/gtest.h>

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

}  // namespace
