/*
 * Exercises the periodic worker thread. A thread that was never started needs no waiting. A wake
 * runs both callbacks, and the user callback gets its stored value. A second Start is refused,
 * nothing runs after Stop and WaitDone, and an interval alone wakes the thread.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "common/PeriodicThread.h"
#include "platform/Event.h"

TEST(PeriodicThread, NeverStartedDestroysAtOnce)
{
    CPeriodicThread t;
    EXPECT_FALSE(t.IsStarted());
    t.WaitDone();  // nothing to wait for
}

TEST(PeriodicThread, WakeRunsTheCallbacksAndStopEndsIt)
{
    std::atomic<int> first{0}, second{0}, value{0};
    platform::Event ran(false, false);
    CPeriodicThread t;
    t.SetCallback([&] { ++first; });
    t.SetUserCallback(
        [&](int v) {
            value = v;
            ++second;
            ran.Set();
        },
        42);
    ASSERT_TRUE(t.Start(true, 0));
    EXPECT_FALSE(t.Start(true, 0));
    t.Wake();
    ASSERT_TRUE(ran.Wait(10000));
    EXPECT_EQ(value, 42);
    t.Stop();
    t.WaitDone();
    int afterStop = first;
    EXPECT_EQ(first, second);
    t.Wake();
    // The 20 ms wait times out because the stopped thread ignores Wake.
    EXPECT_FALSE(ran.Wait(20));
    EXPECT_EQ(first, afterStop);
}

TEST(PeriodicThread, IntervalWakesWithoutASignal)
{
    platform::Event ran(false, false);
    CPeriodicThread t;
    t.SetCallback([&] { ran.Set(); });
    ASSERT_TRUE(t.Start(false, 1));
    EXPECT_TRUE(ran.Wait(10000));
}  // the destructor stops and joins
