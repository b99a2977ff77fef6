// The system thread behind the framework's thread object: a held thread runs nothing until its gate
// opens, and one ended while held never runs its function; an open one runs it once.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/runtime/GateThread.h"

using platform::win::GateThread;

TEST(GateThread, RunsItsFunctionOnlyOnceItsGateIsOpen)
{
    const struct {
        bool bHeld;
        bool bOpen;
        int nRuns;
    } cases[] = {{false, false, 1}, {true, true, 1}, {true, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "held " << c.bHeld << ", opened " << c.bOpen);
        std::atomic<int> nRuns{0};
        std::atomic<bool> bOnItself{false};
        GateThread thread;
        EXPECT_FALSE(thread.IsStarted());
        ASSERT_TRUE(thread.Start(
            [&] {
                bOnItself = thread.IsCurrent();
                ++nRuns;
            },
            c.bHeld));
        EXPECT_TRUE(thread.IsStarted());
        EXPECT_FALSE(thread.IsCurrent());
        EXPECT_FALSE(thread.Start([] {}, false)) << "one thread an object";
        if (c.bOpen) {
            thread.Open();
            thread.Open();  // a second open changes nothing
        }
        thread.End();
        EXPECT_FALSE(thread.IsStarted());
        EXPECT_EQ(c.nRuns, nRuns.load());
        EXPECT_EQ(c.nRuns == 1, bOnItself.load());
    }
}

TEST(GateThread, DestroyingAHeldThreadEndsIt)
{
    std::atomic<int> nRuns{0};
    {
        GateThread thread;
        ASSERT_TRUE(thread.Start([&] { ++nRuns; }, true));
        GateThread moved = std::move(thread);
        EXPECT_FALSE(thread.IsStarted());
        EXPECT_TRUE(moved.IsStarted());
    }
    EXPECT_EQ(0, nRuns.load());
}
