// A drawn suite fails when nothing it did came back from a real control: it ran without a display
// (run it under scripts/wine-run --display), so it tested the headless layer only.
#include <gtest/gtest.h>

#include "platform/ui/DialogWindow.h"

namespace {

class DrawnRunCheck : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (::testing::UnitTest::GetInstance()->test_to_run_count() > 0) {
            EXPECT_GT(platform::ui::detail::DrawnNotificationCount(), 0u)
                << "no display: run under scripts/wine-run --display";
        }
    }
};

const auto* const g_pCheck = ::testing::AddGlobalTestEnvironment(new DrawnRunCheck);

}  // namespace
