/*
 * Checks CProgressReporter through the reporter owned by a flash test session. Bind hands the
 * reporter the session, but nothing is passed on until ConnectIde has run, because the IDE's
 * variables are read each time the reporter speaks. SetText, SetPercent and Done become snapshots
 * in m_ProgressLog. Printf and Error become messages whose kind follows m_bFlashOutput. PostCount
 * only queues a message, which reaches m_Messages once posted messages are dispatched.
 */
#include <gtest/gtest.h>

#include "FlashTestSession.h"

namespace {

using flashtest::CFlashTestSession;

// progress is a reference into session, so session must stay declared first and be built before
// the reference binds to it.
struct Progress : ::testing::Test {
    CFlashTestSession session;
    CProgressReporter& progress = session.m_Progress;
};

TEST_F(Progress, NothingReachesTheIdeBeforeItsHandOver)
{
    // Bind without ConnectIde, then every kind of call: all are dropped, so state stays 0, text
    // stays null and neither log nor message list grows, even after a dispatch.
    progress.Bind(&session);
    progress.SetText("Loading...");
    progress.SetPercent(40);
    progress.Done();
    progress.Printf("text\n");
    progress.PostCount(HOST_MSG_DISCONNECTED, 1, true);
    platform::win::DispatchPostedMessages();
    EXPECT_EQ(0, progress.GetRecord().nState);
    EXPECT_EQ(nullptr, progress.GetRecord().pszText);
    EXPECT_TRUE(session.m_ProgressLog.empty());
    EXPECT_TRUE(session.m_Messages.empty());
}

TEST_F(Progress, TextPercentAndDoneGoToTheCallback)
{
    progress.Bind(&session);
    // ConnectIde after Bind still works, since the IDE state is looked up on each call.
    session.ConnectIde();  // the reporter reads the IDE's variables when it speaks, not at Bind
    progress.SetText("Flash Erase...");
    progress.SetPercent(50);
    // Out-of-range percent: 250 is recorded as 100, the nMax of the first snapshot.
    progress.SetPercent(250);
    progress.Done();
    ASSERT_EQ(4u, session.m_ProgressLog.size());
    const flashtest::ProgressSnapshot& t = session.m_ProgressLog[0];
    EXPECT_EQ(1, t.nState);
    EXPECT_EQ(0, t.nPercent);
    EXPECT_EQ(0, t.nMin);
    EXPECT_EQ(100, t.nMax);
    EXPECT_EQ("Flash Erase...", t.strText);
    EXPECT_EQ(3, session.m_ProgressLog[1].nState);
    EXPECT_EQ(50, session.m_ProgressLog[1].nPercent);
    EXPECT_EQ(100, session.m_ProgressLog[2].nPercent);
    EXPECT_EQ(2, session.m_ProgressLog[3].nState);
    EXPECT_EQ(2, progress.GetState());
}

TEST_F(Progress, OutputTextFollowsTheFlashBusyFlag)
{
    session.ConnectIde();
    progress.Bind(&session);
    // With m_bFlashOutput at 1 the text goes as HOST_MSG_FLASHTEXT; with 0 it goes as
    // HOST_MSG_TEXT. Error also adds the "*** Error: " prefix and a newline.
    session.m_bFlashOutput = 1;
    progress.Printf("Flash Write Done: %d bytes programmed.\n", 1234);
    session.m_bFlashOutput = 0;
    progress.Error("Flash Erase failed.");
    ASSERT_EQ(2u, session.m_Messages.size());
    EXPECT_EQ(HOST_MSG_FLASHTEXT, session.m_Messages[0].wParam);
    EXPECT_EQ("Flash Write Done: 1234 bytes programmed.\n", session.m_Messages[0].strText);
    EXPECT_EQ(HOST_MSG_TEXT, session.m_Messages[1].wParam);
    EXPECT_EQ("*** Error: Flash Erase failed.\n", session.m_Messages[1].strText);
}

TEST_F(Progress, PostCountPostsExactlyOnce)
{
    session.ConnectIde();
    progress.Bind(&session);
    progress.PostCount(HOST_MSG_DISCONNECTED, 1, true);
    EXPECT_TRUE(session.m_Messages.empty());  // posted, not sent
    // DispatchPostedMessages returns how many it delivered; exactly one shows PostCount queued a
    // single message.
    EXPECT_EQ(1u, platform::win::DispatchPostedMessages());
    ASSERT_EQ(1u, session.m_Messages.size());
    EXPECT_EQ(HOST_MSG_DISCONNECTED, session.m_Messages[0].wParam);
    EXPECT_EQ("", session.m_Messages[0].strText);
}

TEST_F(Progress, LongOutputIsCutNotOverrun)
{
    session.ConnectIde();
    progress.Bind(&session);
    progress.Printf("%s", std::string(5000, 'x').c_str());
    ASSERT_EQ(1u, session.m_Messages.size());
    // A 5000-character text arrives cut to 2047 characters rather than refused or split.
    EXPECT_EQ(2047u, session.m_Messages[0].strText.size());
}

}  // namespace
