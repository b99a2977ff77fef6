// The timed dialog on the headless windows; the Windows suite runs it on drawn ones.
#include <gtest/gtest.h>

#include "platform/TimedDialogCases.h"

TEST(TimedDialog, WaitsAndWmTimerRunTheTimersAndAMovePlacesTheWindow) { hxtest::RunTimedDialog(); }
