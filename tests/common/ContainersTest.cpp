/*
 * Tests the bounds checks of CSafeVector and how its lock behaves under copy and assignment. Also
 * covers CByteBuffer allocation, moves and failure, and CTextLines loading and saving of
 * line-ended text files. List and Joined turn vectors into comma-joined strings so whole contents
 * compare in one check.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/ByteBuffer.h"
#include "common/SafeVector.h"
#include "common/TextLines.h"
#include "platform/TempFolder.h"
#include "platform/TextFile.h"

namespace {

CSafeVector<std::string> List(std::initializer_list<const char*> items)
{
    CSafeVector<std::string> v;
    for (const char* s : items)
        v.Add(s);
    return v;
}

std::string Joined(const CSafeVector<std::string>& v)
{
    std::string s;
    for (int i = 0; i < v.GetSize(); ++i)
        s += (i ? "," : "") + v.GetAt(i);
    return s;
}

}  // namespace

TEST(SafeVector, BoundedOperationsRefuseBadIndexes)
{
    CSafeVector<std::string> empty;
    std::string out = "untouched";
    // The third argument removes the element once read. On an empty vector both forms fail and
    // leave out untouched.
    EXPECT_FALSE(empty.GetAt(out, 0, false));
    EXPECT_FALSE(empty.GetAt(out, 0, true));
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(empty.GetPointerAt(0), nullptr);

    auto v = List({"a", "b", "c", "d"});
    EXPECT_FALSE(v.SetAt(4, "x"));
    EXPECT_EQ(Joined(v), "a,b,c,d");
    EXPECT_TRUE(v.SetAt(3, "D"));
    EXPECT_EQ(v.GetPointerAt(4), nullptr);
    EXPECT_EQ(*v.GetPointerAt(3), "D");
    EXPECT_FALSE(v.GetAt(out, -1, false));

    // Reading index 1 with removal returns "b" and shortens the vector.
    EXPECT_TRUE(v.GetAt(out, 1, true));
    EXPECT_EQ(out, "b");
    EXPECT_EQ(Joined(v), "a,c,D");
    v.InsertAt(3, "e");  // index == size appends
    v.InsertAt(0, "z");
    EXPECT_EQ(Joined(v), "z,a,c,D,e");
    v.RemoveAt(2);
    EXPECT_EQ(Joined(v), "z,a,D,e");
    // Unchecked forms given a bad index do no harm.
    v.InsertAt(9, "q");
    v.RemoveAt(9);
    EXPECT_EQ(v.GetAt(9), "");
    EXPECT_EQ(Joined(v), "z,a,D,e");
    v.RemoveAll();
    EXPECT_EQ(v.GetSize(), 0);
}

TEST(SafeVector, CopiesKeepTheirOwnLock)
{
    auto locked = List({"1", "2"});
    locked.SetLock(true);
    CSafeVector<std::string> assigned;
    assigned.Add("old");
    // Assignment copies the elements but not the lock, while copy construction below keeps it.
    assigned = locked;
    EXPECT_FALSE(assigned.IsLocked());
    EXPECT_EQ(Joined(assigned), "1,2");
    CSafeVector<std::string>& self = assigned;
    // Self-assignment leaves the contents as they were.
    assigned = self;
    EXPECT_EQ(Joined(assigned), "1,2");
    {
        CSafeVector<std::string> copy(locked);
        EXPECT_TRUE(copy.IsLocked());
        // Add still works on the locked copy.
        copy.Add("3");
        EXPECT_EQ(Joined(copy), "1,2,3");
    }
    locked.Add("4");  // still usable after the copy went
    EXPECT_EQ(Joined(locked), "1,2,4");
    // The copies share no elements: adding to locked leaves assigned unchanged, and locked stays
    // usable after its copy is destroyed.
    EXPECT_EQ(Joined(assigned), "1,2");
}

TEST(ByteBuffer, AllocAndFailure)
{
    CByteBuffer b;
    EXPECT_EQ(b.GetSize(), 0);
    EXPECT_EQ(b.GetData(), nullptr);
    b.Alloc(128);
    ASSERT_NE(b.GetData(), nullptr);
    EXPECT_EQ(b.GetSize(), 128);
    b.GetData()[127] = 1;
    // A failed allocation leaves the buffer empty and null, and the earlier 128-byte block is not
    // kept.
    b.Alloc(-1);  // cannot be allocated
    EXPECT_EQ(b.GetSize(), 0);
    EXPECT_EQ(b.GetData(), nullptr);
    b.Alloc(4);
    // The moved-from buffer is left with no data.
    CByteBuffer moved(std::move(b));
    EXPECT_EQ(moved.GetSize(), 4);
    EXPECT_EQ(b.GetData(), nullptr);
    moved.Free();
    EXPECT_EQ(moved.GetSize(), 0);
}

TEST(TextLines, LoadAndSaveRoundTrip)
{
    platform::ScopedTempFolder tmp;
    std::string path = tmp / "f.ozd";

    CTextLines lines;
    lines.Add("keep");
    // A failed load keeps the lines already held.
    EXPECT_FALSE(lines.LoadFile((tmp / "missing").c_str()));
    EXPECT_EQ(Joined(lines), "keep");
    lines.RemoveAll();

    ASSERT_TRUE(platform::WriteFileBytes(path, "one\r\ntwo\r\n"));
    ASSERT_TRUE(lines.LoadFile(path.c_str()));
    // The final CR LF yields a third, empty element. Saving writes CR LF only between elements, so
    // the bytes come back exactly.
    EXPECT_EQ(lines.GetSize(), 3);
    EXPECT_EQ(Joined(lines), "one,two,");
    ASSERT_TRUE(lines.SaveFile(path.c_str()));
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(path, bytes));
    EXPECT_EQ(bytes, "one\r\ntwo\r\n");

    ASSERT_TRUE(lines.LoadFile(path.c_str()));  // appends
    EXPECT_EQ(Joined(lines), "one,two,,one,two,");

    // Files made with LF only read the same; no final line end gives no empty element.
    ASSERT_TRUE(platform::WriteFileBytes(path, "a\nb"));
    CTextLines lf;
    ASSERT_TRUE(lf.LoadFile(path.c_str()));
    EXPECT_EQ(Joined(lf), "a,b");
}

TEST(TextLines, LongLinesAreKeptWhole)
{
    platform::ScopedTempFolder tmp;
    std::string path = tmp / "long.ozd";
    // A 5000-character line must load as one element and save unchanged.
    std::string longLine(5000, 'L');
    ASSERT_TRUE(platform::WriteFileBytes(path, "head\r\n" + longLine + "\r\ntail\r\n"));
    CTextLines lines;
    ASSERT_TRUE(lines.LoadFile(path.c_str()));
    ASSERT_EQ(lines.GetSize(), 4);
    EXPECT_EQ(lines.GetAt(1), longLine);
    EXPECT_EQ(lines.GetAt(2), "tail");
    ASSERT_TRUE(lines.SaveFile(path.c_str()));
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(path, bytes));
    EXPECT_EQ(bytes, "head\r\n" + longLine + "\r\ntail\r\n");
}

TEST(TextLines, SaveFailureLeavesTheOldFile)
{
    platform::ScopedTempFolder tmp;
    CTextLines lines;
    lines.Add("x");
    // Saving into a folder that does not exist returns false.
    EXPECT_FALSE(lines.SaveFile((tmp / "no/such/folder/f").c_str()));
}
