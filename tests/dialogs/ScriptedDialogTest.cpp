// The scripted dialog table on the headless windows; the Windows suite runs it on drawn ones.
#include <gtest/gtest.h>

#include "platform/ScriptedDialogCases.h"

TEST(ScriptedDialog, EveryStepReachesTheDialogAsTheUsersAct)
{
    hxtest::RunScriptedCases(
        [](hxtest::CScriptedDialog& d, const hxtest::ScriptedCase&) { EXPECT_TRUE(d.IsWindowVisible()); });
}
