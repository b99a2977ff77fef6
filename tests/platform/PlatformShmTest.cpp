// Named shared memory: lifetime with its holders, ownership, and the per-slot marks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "ice/SimBoardProcess.h"
#include "platform/shm/SharedSegment.h"

namespace {

class SharedSegmentTest : public ::testing::Test {
protected:
    // Runs before every case, so each one starts after UsePrivateSharedMemory has been called;
    // LivesWhileSomeoneHoldsIt needs "life" to have no holder when it begins.
    void SetUp() override { UsePrivateSharedMemory(); }
};

}  // namespace

TEST_F(SharedSegmentTest, LivesWhileSomeoneHoldsIt)
{
    platform::shm::Segment a, b;
    EXPECT_FALSE(b.Open("life", 64));  // nobody holds it yet
    ASSERT_TRUE(a.Create("life", 64));
    EXPECT_FALSE(a.AlreadyExisted());
    std::memcpy(a.Data(), "kept", 5);
    // Create on a name that is already live joins the segment instead of failing, so b sees the
    // bytes a wrote; AlreadyExisted is how a caller tells joining from making.
    ASSERT_TRUE(b.Create("life", 64));
    EXPECT_TRUE(b.AlreadyExisted());
    EXPECT_STREQ(static_cast<const char*>(b.Data()), "kept");
    a.Close();
    platform::shm::Segment c;
    ASSERT_TRUE(c.Open("life", 64));  // b still holds it
    EXPECT_STREQ(static_cast<const char*>(c.Data()), "kept");
    b.Close();
    c.Close();
    // a, b and c have all closed by now, so the name has no holder and this Create makes a new
    // segment rather than joining one.
    ASSERT_TRUE(a.Create("life", 64));
    EXPECT_FALSE(a.AlreadyExisted());
    EXPECT_EQ(static_cast<const char*>(a.Data())[0], 0);  // the last holder's going emptied it
    EXPECT_FALSE(b.Create("life", 128));                  // bigger than the live segment: refused
}

TEST_F(SharedSegmentTest, ForeignOrOpenSegmentsAreRefused)
{
    const std::string name = platform::shm::ObjectName("open-to-all");
    // O_EXCL makes this test the object's maker, and fchmod then sets mode 0666 regardless of the
    // umask, so Create meets an object open to every user and must not adopt it.
    const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(fd, 0);
    ::fchmod(fd, 0666);
    platform::shm::Segment s;
    EXPECT_FALSE(s.Create("open-to-all", 64));
    ::close(fd);
    ::shm_unlink(name.c_str());
    // ObjectName leaves no slash after the first character, even for a base such as "a/b", so the
    // result is always one flat name.
    EXPECT_EQ(name.find('/', 1), std::string::npos);
    EXPECT_EQ(platform::shm::ObjectName("a/b").find('/', 1), std::string::npos);
}

TEST_F(SharedSegmentTest, SlotMarksBelongToTheirHolder)
{
    platform::shm::Segment a, b;
    ASSERT_TRUE(a.Create("marks", 64));
    ASSERT_TRUE(b.Create("marks", 64));
    // A mark counts as "elsewhere" only for holders other than its maker, so b sees slot 3 as
    // taken and cannot mark it while a holds it.
    EXPECT_TRUE(a.MarkSlot(3));
    EXPECT_FALSE(a.SlotMarkedElsewhere(3));
    EXPECT_TRUE(b.SlotMarkedElsewhere(3));
    EXPECT_FALSE(b.MarkSlot(3));
    EXPECT_FALSE(b.SlotMarkedElsewhere(4));
    a.UnmarkSlot(3);
    EXPECT_FALSE(b.SlotMarkedElsewhere(3));
    EXPECT_TRUE(a.MarkSlot(5));
    a.Close();  // a holder that goes takes its marks along
    EXPECT_FALSE(b.SlotMarkedElsewhere(5));
    // A negative slot and one as large as 5000 are both refused rather than marked.
    EXPECT_FALSE(b.MarkSlot(-1));
    EXPECT_FALSE(b.MarkSlot(5000));
}
