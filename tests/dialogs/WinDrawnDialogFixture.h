// The fixture of the drawn dialog tests that run on the driver's central object: the sample project
// copied and set up once for the program (the session keeps files of the copy open), the journal and
// any script failure cleared before each test, no step of a script left after it.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "dialogs/WinDialogSetup.h"
#include "platform/ui/UiScript.h"

namespace wintest {

class DrawnDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (const char* driver = std::getenv("HALVORIN_TEST_DRIVER"); driver && s_strProject.empty())
            s_strProject = SetUpDialogsOnce(driver, HX_SOURCE_DIR "/testdata/project");
    }
    void SetUp() override
    {
        ASSERT_NE(std::getenv("HALVORIN_TEST_DRIVER"), nullptr) << "HALVORIN_TEST_DRIVER names no driver folder";
        ASSERT_FALSE(s_strProject.empty());
        platform::ui::ClearJournal();
        (void)platform::ui::TakeScriptFailure();
    }
    void TearDown() override { EXPECT_EQ(platform::ui::PendingSteps(), 0u); }

    static inline std::string s_strProject;
};

}  // namespace wintest
