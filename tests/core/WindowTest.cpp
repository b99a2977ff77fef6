// platform/window: windows of this process, sent and posted messages, registered messages.
#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

#include "platform/runtime/DebugOutput.h"
#include "platform/window/Window.h"

namespace {

using namespace platform::win;

// One call seen by a window procedure, kept so a test can check which messages arrived, in what
// order and with which arguments.
struct Received {
    std::uint32_t uMsg;
    WPARAM wParam;
    LPARAM lParam;
};

TEST(Window, SendCallsTheProcedureAndADeadWindowGetsNothing)
{
    std::vector<Received> got;
    // The window sits in an optional so the test can destroy it part way through with reset()
    // while the vector its procedure fills lives on.
    std::optional<Window> w;
    w.emplace("W1", [&](HWND, std::uint32_t m, WPARAM wp, LPARAM lp) {
        got.push_back({m, wp, lp});
        return LRESULT{42};
    });
    const HWND h = w->Handle();
    EXPECT_TRUE(IsWindow(h));
    // SendMessage runs the procedure at once and hands back its return value, so 42 comes straight
    // from the lambda and got already holds the call.
    EXPECT_EQ(42, SendMessage(h, WM_USER + 1, 2, 3));
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(WM_USER + 1, got[0].uMsg);

    w.reset();
    EXPECT_FALSE(IsWindow(nullptr));
    // A zero-initialised HWND__ was never created as a window, so IsWindow must reject it just as
    // it rejects nullptr.
    HWND__ dead{};
    EXPECT_FALSE(IsWindow(&dead));
    EXPECT_EQ(0, SendMessage(nullptr, WM_USER, 0, 0));
    EXPECT_FALSE(PostMessage(nullptr, WM_USER, 0, 0));
    // Still one entry: none of the calls after reset reached any procedure.
    EXPECT_EQ(1u, got.size());
}

TEST(Window, PostedMessagesWaitForDispatchInOrder)
{
    std::vector<Received> got;
    Window w("W2", [&](HWND, std::uint32_t m, WPARAM wp, LPARAM lp) {
        got.push_back({m, wp, lp});
        return LRESULT{0};
    });
    std::optional<Window> gone;
    gone.emplace("W3", [&](HWND, std::uint32_t m, WPARAM wp, LPARAM lp) {
        // This procedure records 99s instead of its arguments, so a message wrongly delivered to
        // W3 would show up in got.
        got.push_back({m, 99, 99});
        return LRESULT{0};
    });
    EXPECT_TRUE(PostMessage(w.Handle(), WM_USER, 1, 0));
    EXPECT_TRUE(PostMessage(gone->Handle(), WM_USER, 5, 0));
    // A post from another thread joins the same queue and is ordered after the one posted before
    // it.
    std::thread t([&] { PostMessage(w.Handle(), WM_USER, 2, 0); });
    t.join();
    // Posting only queues; no procedure runs until DispatchPostedMessages.
    EXPECT_TRUE(got.empty());
    gone.reset();  // its queued message goes with it

    // Three posts were made, but W3's went away with W3, so two are delivered: wParam 1 first,
    // then the one from the thread.
    EXPECT_EQ(2u, DispatchPostedMessages());
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(1u, got[0].wParam);
    EXPECT_EQ(2u, got[1].wParam);
    // The queue is empty after the first dispatch, so nothing is delivered twice.
    EXPECT_EQ(0u, DispatchPostedMessages());
}

TEST(Window, PostHookOfAForeignWindowTakesThePost)
{
    // Static because the post hook lambda captures nothing, and a captureless lambda can only
    // reach variables with static storage.
    static std::vector<WPARAM> posted;
    HWND__ foreign{HX_WINDOW_SIGNATURE, [](HWND, std::uint32_t, WPARAM, LPARAM) { return LRESULT{7}; },
                   [](HWND, std::uint32_t, WPARAM wp, LPARAM) { posted.push_back(wp); }, "IDE", nullptr};
    EXPECT_TRUE(PostMessage(&foreign, 0xC123, 5, 0));
    EXPECT_EQ(std::vector<WPARAM>{5}, posted);
    // Sending still goes to the procedure, not to the hook.
    EXPECT_EQ(7, SendMessage(&foreign, 0xC123, 12, 0));
    EXPECT_EQ(0u, DispatchPostedMessages());
    EXPECT_EQ(nullptr, FindWindow("IDE"));  // only windows of this layer are found by title
}

TEST(Window, RegisteredMessagesAreOnePerName)
{
    const std::uint32_t a = RegisterWindowMessage("HxWindowTestA");
    EXPECT_GE(a, 0xC000u);
    // Names match without regard to case, so the lower-case spelling gets the same id.
    EXPECT_EQ(a, RegisterWindowMessage("hxwindowtesta"));
    EXPECT_NE(a, RegisterWindowMessage("HxWindowTestB"));
    EXPECT_EQ(0u, RegisterWindowMessage(""));
    EXPECT_EQ(0u, RegisterWindowMessage(nullptr));
}

TEST(Window, FindWindowByExactTitle)
{
    std::optional<Window> w;
    w.emplace("LCD Editor", nullptr);
    EXPECT_EQ(w->Handle(), FindWindow("LCD Editor"));
    // A title must match in full; a prefix finds nothing.
    EXPECT_EQ(nullptr, FindWindow("LCD"));
    EXPECT_EQ(0, SendMessage(w->Handle(), WM_USER, 0, 0));  // a window without a procedure answers 0
    w.reset();
    EXPECT_EQ(nullptr, FindWindow("LCD Editor"));
}

TEST(DebugOutput, ListenerSeesTextOnlyWhileInstalled)
{
    std::string outer;
    std::string inner;
    ScopedDebugOutput a([&](std::string_view t) { outer += t; });
    OutputDebugString("one\n");
    {
        // While b is installed it receives the text alone, so outer never sees "two"; once b is
        // gone, a gets output again.
        ScopedDebugOutput b([&](std::string_view t) { inner += t; });
        OutputDebugString("two\n");
    }
    OutputDebugString("three\n");
    // A null string adds nothing to either listener.
    OutputDebugString(nullptr);
    EXPECT_EQ("one\nthree\n", outer);
    EXPECT_EQ("two\n", inner);
}

}  // namespace
