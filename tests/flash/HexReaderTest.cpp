/*
 * Tests for CHexReader, which reads Intel HEX text into a caller-allocated image and keeps a list
 * of HexBlocks, each a contiguous run of given addresses. Records are built with Rec, and the
 * Reader helper allocates the image and reads with a limit and a set of HexReadRules. A read
 * returns 0 when it succeeds, 1 for a refused file, and 2, 3 or 4 when data lies past the limit,
 * past the code end, or in a forbidden window. Several tests run srec_cat on the same text and
 * require the same verdict and the same bytes. The session-bound tests cover the chip's limits,
 * the message boxes and a missing file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "RunTool.h"
#include "flash/HexReader.h"
#include "flash/HexRecord.h"
#include "platform/Path.h"
#include "platform/TempFolder.h"
#include "platform/TextFile.h"
#include "platform/runtime/DebugOutput.h"

namespace {

// One data record with its checksum.
std::string Rec(unsigned address, const std::vector<int>& data, unsigned type = 0)
{
    // The checksum is the two's complement of the low byte of the sum of count, both address
    // bytes, type and data. For example, Rec(0, {}, 1) sums to 1 and gets FF, which gives kEnd.
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
    std::string line;
    // The largest piece written is the nine-character header plus its terminator.
    char buf[24];
    snprintf(buf, sizeof buf, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address & 0xFFFF, type);
    line = buf;
    for (int b : data) {
        // Values above 0xFF are masked here, so Bytes may count past 255 and wrap.
        snprintf(buf, sizeof buf, "%02X", b & 0xFF);
        line += buf;
        sum += static_cast<unsigned>(b & 0xFF);
    }
    snprintf(buf, sizeof buf, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + buf;
}

// Gives first, first+1, ..., so in any test each byte records the position it was written from.
std::vector<int> Bytes(int n, int first)
{
    std::vector<int> v;
    for (int i = 0; i < n; ++i)
        v.push_back(first + i);
    return v;
}

const std::string kEnd = ":00000001FF\n";

struct Reader {
    CHexReader reader;
    HexReadRules rules;
    // By default the image is 64 KiB and the limit equals it, so only tests that pass smaller
    // values exercise the limit checks.
    Reader(unsigned image = 0x10000) { reader.AllocImage(image); }
    int Read(const std::string& text, unsigned limit = 0x10000)
    {
        // "t.hex" is the file name the reader puts into its error texts.
        return reader.ReadHexText(text, limit, rules, "t.hex");
    }
    std::vector<std::pair<unsigned, unsigned>> Blocks()
    {
        std::vector<std::pair<unsigned, unsigned>> v;
        for (int i = 0; i < reader.GetBlocks().GetSize(); ++i) {
            HexBlock b = reader.GetBlocks().GetAt(i);
            v.emplace_back(b.nStart, b.nLength);
        }
        return v;
    }
};

using Blocks = std::vector<std::pair<unsigned, unsigned>>;

TEST(HexReader, RecordsInOrderGiveOneBlock)
{
    Reader r;
    ASSERT_EQ(0, r.Read(Rec(0, Bytes(16, 0)) + Rec(0x10, Bytes(16, 16)) + kEnd));
    EXPECT_EQ((Blocks{{0, 32}}), r.Blocks());
    // Top is one past the highest address given and Total is the count of distinct addresses; here
    // both are 32.
    EXPECT_EQ(32u, r.reader.GetTop());
    EXPECT_EQ(32u, r.reader.GetTotal());
    EXPECT_EQ(31, r.reader.GetImage()[31]);
    // A block's data pointer points into the image at its start address, which for a block at 0 is
    // the image itself.
    EXPECT_EQ(r.reader.GetImage(), r.reader.GetBlocks().GetAt(0).pData);
}

TEST(HexReader, RecordsInReverseOrderAreJoined)
{
    Reader r;
    // A record that ends where an earlier block starts is joined to it, giving one block rather
    // than two.
    ASSERT_EQ(0, r.Read(Rec(0x10, Bytes(16, 16)) + Rec(0, Bytes(16, 0)) + kEnd));
    EXPECT_EQ((Blocks{{0, 32}}), r.Blocks());
}

TEST(HexReader, LastBlockIsKeptWhateverTheEndRecordsAddress)
{
    Reader r;
    // An end record whose address equals the end of the current block must not swallow the block.
    ASSERT_EQ(0, r.Read(Rec(0x100, Bytes(4, 1)) + ":00010401FA\n"));
    EXPECT_EQ((Blocks{{0x100, 4}}), r.Blocks());
}

// Address and start-address records hold no program bytes: none of them may put a block at 0, where
// the download would write zeros over the reset vector the file never gave.
TEST(HexReader, AddressRecordsAddNoBlock)
{
    const struct {
        const char* what;
        const char* record;
    } cases[] = {
        {"extended segment address 0000", ":020000020000FC\n"},
        {"start segment address", ":0400000300000100F8\n"},
        {"extended linear address 0000", ":020000040000FA\n"},
        {"start linear address", ":0400000500000100F6\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reader r;
        // Each address record is placed both inside the run and before the end record; the two
        // data records must still form one block of 8, with nothing at 0.
        ASSERT_EQ(0, r.Read(Rec(0x40, Bytes(4, 1)) + c.record + Rec(0x44, Bytes(4, 5)) + c.record + kEnd))
            << r.reader.GetError();
        EXPECT_EQ((Blocks{{0x40, 8}}), r.Blocks());
        EXPECT_EQ(8u, r.reader.GetTotal());
        EXPECT_EQ(0x48u, r.reader.GetTop());
    }
}

// Records that give some addresses twice (with the same bytes) list and count each address once, in
// whatever order they come.
TEST(HexReader, OverlappingRecordsCountEachAddressOnce)
{
    const struct {
        const char* what;
        std::string text;
        Blocks blocks;
    } cases[] = {
        {"second overlaps the first's end", Rec(0x100, Bytes(4, 1)) + Rec(0x102, Bytes(4, 3)), {{0x100, 6}}},
        {"second overlaps the first's start", Rec(0x102, Bytes(4, 3)) + Rec(0x100, Bytes(4, 1)), {{0x100, 6}}},
        {"second inside the first", Rec(0x100, Bytes(6, 1)) + Rec(0x101, Bytes(2, 2)), {{0x100, 6}}},
        {"second covers the first", Rec(0x101, Bytes(2, 2)) + Rec(0x100, Bytes(6, 1)), {{0x100, 6}}},
        {"the same record twice", Rec(0x100, Bytes(6, 1)) + Rec(0x100, Bytes(6, 1)), {{0x100, 6}}},
        {"a gap between two copies",
         Rec(0x100, Bytes(2, 1)) + Rec(0x104, Bytes(2, 5)) + Rec(0x100, Bytes(6, 1)),
         {{0x100, 6}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reader r;
        ASSERT_EQ(0, r.Read(c.text + kEnd)) << r.reader.GetError();
        Blocks got = r.Blocks();
        // Blocks are sorted because the tests only fix which ranges exist, not their order.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(c.blocks, got);
        EXPECT_EQ(6u, r.reader.GetTotal());
        for (unsigned a = 0x100; a < 0x106; ++a)
            EXPECT_EQ(a - 0xFF, r.reader.GetImage()[a]);
    }
}

TEST(HexReader, ZeroLengthRecordMakesNoBlock)
{
    Reader r;
    // This zero-length data record at 0x20 adds no block and does not extend the block at 0x10.
    ASSERT_EQ(0, r.Read(Rec(0x10, Bytes(2, 1)) + ":00200000E0\n" + kEnd));
    EXPECT_EQ((Blocks{{0x10, 2}}), r.Blocks());
}

TEST(HexReader, LimitsOfTheChip)
{
    {
        Reader r;
        // The record runs 0x7FF0 to 0x800F against a limit of 0x8000. It returns 2, Top still
        // counts the whole record, and only the bytes below the limit are stored: 0x7FFF holds
        // 0x7FFF - 0x7FF0 = 15.
        EXPECT_EQ(2, r.Read(Rec(0x7FF0, Bytes(0x20, 0)) + kEnd, 0x8000));
        EXPECT_EQ(0x8010u, r.reader.GetTop());
        EXPECT_EQ(0, r.reader.GetImage()[0x8000]);  // not stored
        EXPECT_EQ(15, r.reader.GetImage()[0x7FFF]);
    }
    {
        Reader r;
        r.rules.unCodeEndAddr = 0x0FFF;
        // The code end is inclusive: two bytes at 0x0FFF reach 0x1000 and give 3, while two bytes
        // at 0x0FFE end on 0x0FFF and pass. The same reader is read twice.
        EXPECT_EQ(3, r.Read(Rec(0x0FFF, Bytes(2, 0)) + kEnd));
        EXPECT_EQ(0, r.Read(Rec(0x0FFE, Bytes(2, 0)) + kEnd));
    }
    {
        Reader r;
        r.rules.bLock12K = TRUE;
        r.rules.un12KErrStart = 0x3000;
        r.rules.un12KErrEnd = 0x30FF;
        // The second byte, 0x12, lands on 0x3000, the window's first address. The result is 4,
        // GetForbidden reports the window and the first address hit, and the byte is still written
        // to the image.
        EXPECT_EQ(4, r.Read(Rec(0x2FFF, Bytes(2, 0x11)) + kEnd));
        UINT s, e, a;
        r.reader.GetForbidden(s, e, a);
        EXPECT_EQ(0x3000u, s);
        EXPECT_EQ(0x30FFu, e);
        EXPECT_EQ(0x3000u, a);
        EXPECT_EQ(0x12, r.reader.GetImage()[0x3000]);  // stored all the same
    }
    {
        // A record crossing 0xFFFF runs on past the 16-bit space: over the limit, never wrapped to 0.
        Reader r;
        // Thirty-two bytes from 0xFFF0 reach 0x1000F. The result is 2 with Top 0x10010, and
        // image[0] stays 0.
        EXPECT_EQ(2, r.Read(Rec(0xFFF0, Bytes(0x20, 1)) + kEnd));
        EXPECT_EQ(0, r.reader.GetImage()[0]);
        EXPECT_EQ(0x10010u, r.reader.GetTop());
    }
}

TEST(HexReader, MalformedFilesAreRefusedNamingTheLine)
{
    // Four bytes 1..4 at address 0 make a valid first line that most cases build on.
    const std::string good = Rec(0, Bytes(4, 1));
    struct Case {
        const char* what;
        std::string text;
        const char* expected;  // part of the error text
    } const cases[] = {
        {"empty file", "", "Not Intel HEX"},
        {"blank first line", "\n" + good + kEnd, "Not Intel HEX"},
        {"first line starts with a blank", " " + good + kEnd, "Not Intel HEX"},
        {"bad checksum", ":0400000001020304F1\n" + kEnd, "line 1: record checksum"},
        {"count longer than the line", good + ":0800000001020304EC\n" + kEnd, "line 2: byte count"},
        {"count shorter than the line", ":0200000001020304F2\n" + kEnd, "line 1: byte count"},
        {"non-hex character", ":04000000010203X4F2\n" + kEnd, "line 1: character"},
        {"upper linear address not 0", ":020000040001F9\n" + good + kEnd, "line 1: extended linear address 0001"},
        {"linear address of one byte", good + ":0100000400FB\n" + kEnd, "line 2: extended linear address record"},
        {"type 06", good + ":0400000600000000F6\n" + kEnd, "line 2: record type 06"},
        {"segment not 0", ":020000021000EC\n" + good + kEnd, "line 1: extended addresses"},
        {"no end record", good, "line 2: the end-of-file record is missing"},
        {"text line mid-file", good + "; comment\n" + kEnd, "line 2: not a HEX record"},
        {"overlap with other data", good + Rec(0x10, Bytes(2, 0)) + Rec(2, {0x12, 0x33}) + kEnd,
         "line 3: address 0002 already holds other data (line 1)"},
        {"end record with data", good + ":01000001AA54\n", "line 2: the end-of-file record holds data"},
    };
    for (const Case& c : cases) {
        Reader r;
        std::string debugOutput;
        // Collects everything the reader sends to debug output while this object lives, so each
        // refusal's error text can be found there.
        platform::win::ScopedDebugOutput capture([&](std::string_view text) { debugOutput += text; });
        testing::internal::CaptureStdout();
        const int result = r.Read(c.text);
        // A refused file prints nothing to stdout, writes its message to debug output, and leaves
        // no blocks behind.
        EXPECT_EQ("", testing::internal::GetCapturedStdout()) << c.what;  // the caller shows the text
        EXPECT_EQ(1, result) << c.what;
        EXPECT_NE(std::string::npos, r.reader.GetError().find(c.expected)) << c.what << ": " << r.reader.GetError();
        EXPECT_NE(std::string::npos, debugOutput.find(r.reader.GetError())) << c.what;
        EXPECT_EQ(0, r.reader.GetBlocks().GetSize()) << c.what;
    }
}

// srec_cat's verdict and image for the records other tools write: an upper linear address of 0 (srec_cat
// and objcopy write one first), a start address, the same bytes twice. Different bytes for one address
// and an end record with data are refused by both.
TEST(HexReader, RecordsOfOtherToolsAsSrecCatReadsThem)
{
    const std::string good = Rec(0, Bytes(4, 1));
    struct Case {
        const char* what;
        std::string text;
        Blocks blocks;  // when accepted
    } const cases[] = {
        {"upper linear address 0 first", ":020000040000FA\n" + good + Rec(4, Bytes(2, 5)) + kEnd, {{0, 6}}},
        {"upper linear address 0 between",
         Rec(0x100, Bytes(2, 1)) + ":020000040000FA\n" + Rec(0x102, Bytes(2, 3)) + kEnd,
         {{0x100, 4}}},
        {"start linear address", good + ":0400000500000100F6\n" + kEnd, {{0, 4}}},
        {"extended segment address 0 between",
         Rec(0x100, Bytes(2, 1)) + ":020000020000FC\n" + Rec(0x102, Bytes(2, 3)) + kEnd,
         {{0x100, 4}}},
        {"start segment address", Rec(0x100, Bytes(4, 1)) + ":0400000300000100F8\n" + kEnd, {{0x100, 4}}},
        {"same bytes twice", good + Rec(2, {3, 4}) + kEnd, {{0, 4}}},
        {"other bytes for an address", good + Rec(2, {3, 5}) + kEnd, {}},
        {"end record with data", good + ":01000001AA54\n", {}},
    };
    platform::ScopedTempFolder tmp("hxflash");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string hex = tmp / "in.hex";
        const std::string bin = tmp / "out.bin";
        ASSERT_TRUE(platform::WriteTextFile(hex, c.text));
        // The old binary is removed so that a case srec_cat refuses cannot be checked against the
        // previous case's output.
        std::remove(bin.c_str());
        const int srec = testtool::RunTool({"srec_cat", hex, "-intel", "-o", bin, "-binary"});
        // A non-zero exit counts as srec_cat refusing the file only when the tool is installed.
        ASSERT_TRUE(srec == 0 || testtool::HaveTool("srec_cat")) << "srec_cat is missing (Debian package srecord)";
        Reader r;
        const int result = r.Read(c.text);
        // The reader must accept exactly the files srec_cat accepts. Refused cases stop here,
        // which is why their block lists are empty.
        EXPECT_EQ(srec == 0, result == 0) << r.reader.GetError();
        if (result != 0)
            continue;
        EXPECT_EQ(c.blocks, r.Blocks());
        std::string image;
        ASSERT_TRUE(platform::ReadFileBytes(bin, image));
        // srec_cat's binary starts at address 0, so its size must equal Top and its bytes must
        // equal the image up to Top.
        ASSERT_EQ(image.size(), r.reader.GetTop());
        EXPECT_EQ(image, std::string(reinterpret_cast<const char*>(r.reader.GetImage()), image.size()));
    }
}

TEST(HexReader, LongLinesBlankLinesAndCrLfAreRead)
{
    Reader r;
    // A 255-byte record is 521 characters long: no line length limit stops the reading.
    std::string text = Rec(0, Bytes(255, 0)) + "\r\n" + Rec(0xFF, Bytes(1, 7));
    text.replace(text.find('\n'), 1, "\r\n");
    ASSERT_EQ(0, r.Read(text + "\r\n" + kEnd)) << r.reader.GetError();
    // Bytes 0..254 fill 0x00-0xFE and the one byte at 0xFF joins them, giving a single block of
    // 256.
    EXPECT_EQ((Blocks{{0, 256}}), r.Blocks());
    EXPECT_EQ(7, r.reader.GetImage()[0xFF]);
}

TEST(HexReader, DataPastTheImageIsRefused)
{
    Reader r(0x100);  // a caller that allocated less than it allows
    // The record ends at 0x10F, inside the 0x1000 limit but past the 0x100-byte image, so it is a
    // refusal (1) and not an over-limit result.
    EXPECT_EQ(1, r.Read(Rec(0xF0, Bytes(0x20, 0)) + kEnd, 0x1000));
    EXPECT_NE(std::string::npos, r.reader.GetError().find("past the program image"));
}

TEST(HexReader, TopIsResetBetweenFiles)
{
    Reader r;
    EXPECT_EQ(2, r.Read(Rec(0x8000, Bytes(4, 0)) + kEnd, 0x8000));
    // After the first read left Top at 0x8004, the second read's Top of 0x14 shows it was reset
    // for the new file.
    EXPECT_EQ(0, r.Read(Rec(0x10, Bytes(4, 0)) + kEnd, 0x8000));
    EXPECT_EQ(0x14u, r.reader.GetTop());
}

TEST(HexReader, MergeKeepsThePlaceOfEachChainsLastBlock)
{
    CSafeVector<HexBlock> blocks;
    auto add = [&](unsigned s, unsigned l) {
        HexBlock b;
        b.nStart = s;
        b.nLength = l;
        blocks.Add(b);
    };
    add(0x20, 0x10);  // chain A: 0x00-0x2F, last piece here
    add(0x80, 0x08);  // alone
    add(0x00, 0x10);
    add(0x48, 0x08);  // chain B: 0x40-0x4F, last piece here
    add(0x10, 0x10);
    add(0x40, 0x08);
    // Each merged chain takes the slot of its highest-addressed piece: A takes 0x20's first slot,
    // 0x80 stays second, and B takes 0x48's slot. The other pieces drop out of the list.
    CHexReader::MergeBlocks(blocks);
    std::vector<std::pair<unsigned, unsigned>> got;
    for (int i = 0; i < blocks.GetSize(); ++i)
        got.emplace_back(blocks.GetAt(i).nStart, blocks.GetAt(i).nLength);
    EXPECT_EQ((Blocks{{0x00, 0x30}, {0x80, 0x08}, {0x40, 0x10}}), got);
}

TEST(HexReader, ManyReversedRecordsMergeQuickly)
{
    std::string text;
    // 4096 records of 16 bytes each, from 0xFFF0 down to 0, every one joining the front of the
    // block before it, end as one block covering 0x10000 bytes.
    for (int a = 0xFFF0; a >= 0; a -= 16)
        text += Rec(static_cast<unsigned>(a), Bytes(16, a));
    Reader r;
    ASSERT_EQ(0, r.Read(text + kEnd));
    EXPECT_EQ((Blocks{{0, 0x10000}}), r.Blocks());
}

// The reader's image of an sdcc-built program equals what srec_cat makes of the same file, and so does
// its image of srec_cat's own Intel HEX of that program (an upper linear address record first, a start
// address record last).
TEST(HexReader, SdccOutputMatchesSrecCat)
{
    platform::ScopedTempFolder tmp("hxflash");
    const std::string sdcc = std::string(HX_SOURCE_DIR) + "/tests/flash/data/sample.ihx";
    const std::string rewritten = tmp / "srec.hex";
    const std::string bin = tmp / "sample.bin";
    ASSERT_TRUE(testtool::HaveTool("srec_cat")) << "srec_cat is missing (Debian package srecord)";
    ASSERT_EQ(0, testtool::RunTool({"srec_cat", sdcc, "-intel", "-o", bin, "-binary"}));
    ASSERT_EQ(
        0, testtool::RunTool({"srec_cat", sdcc, "-intel", "-execution-start-address", "0", "-o", rewritten, "-intel"}));
    std::string image;
    ASSERT_TRUE(platform::ReadFileBytes(bin, image));

    std::vector<Blocks> ranges;
    for (const std::string& hex : {sdcc, rewritten}) {
        SCOPED_TRACE(hex);
        std::string text;
        ASSERT_TRUE(platform::ReadFileBytes(hex, text));
        Reader r;
        ASSERT_EQ(0, r.Read(text)) << r.reader.GetError();
        ASSERT_EQ(image.size(), r.reader.GetTop());
        EXPECT_EQ(image, std::string(reinterpret_cast<const char*>(r.reader.GetImage()), image.size()));

        // Every byte srec_cat holds lies in exactly one block, and the blocks cover nothing else.
        unsigned covered = 0;
        for (int i = 0; i < r.reader.GetBlocks().GetSize(); ++i)
            covered += r.reader.GetBlocks().GetAt(i).nLength;
        EXPECT_EQ(r.reader.GetTotal(), covered);
        ranges.push_back(r.Blocks());
        std::sort(ranges.back().begin(), ranges.back().end());
    }
    // Both layouts of the same program must give the same set of ranges.
    EXPECT_EQ(ranges[0], ranges[1]);  // the same ranges, whatever the record layout
}

}  // namespace

// The session-bound form: the chip's limits, the box of a page-lock window, a missing file.
#include "FlashTestSession.h"

namespace {

TEST(HexReaderFile, ReadsWithTheChipsLimitsAndShowsThePageLockBox)
{
    flashtest::CFlashTestSession session;
    // The code end and the page-lock window are set on the chip by hand instead of through
    // SetUpChip.
    session.m_Chip.unCodeEndAddr = 0x3FFF;
    session.m_Chip.PageLock.Enable = 1;
    session.m_Chip.PageLock.Checksum1 = {0, 0x3FFF, 0x3000, 0x3FFF, 0x3000};
    session.m_bPageLockEnd4K = 1;
    CHexReader& reader = session.m_HexReader;
    reader.Bind(&session);
    reader.AllocImage(0x4000);

    platform::ScopedTempFolder tmp("hxflash");
    const std::string path = tmp / "p.hex";
    ASSERT_TRUE(platform::WriteTextFile(path, Rec(0x3000, Bytes(4, 1)) + kEnd));
    // With the page-lock end flag set, four bytes at 0x3000 give 4 and exactly one box that names
    // 0x3000.
    EXPECT_EQ(4, reader.ReadHexFile(path.c_str(), 0x4000));
    ASSERT_EQ(1u, session.m_Boxes.size());
    EXPECT_NE(std::string::npos, session.m_Boxes[0].find("0x3000")) << session.m_Boxes[0];

    session.m_bPageLockEnd4K = 0;
    // With the flag cleared, the same file reads with 0 and adds no box.
    EXPECT_EQ(0, reader.ReadHexFile(path.c_str(), 0x4000));
    EXPECT_EQ(1u, session.m_Boxes.size());

    // A missing file gives 1 with "open failed" and clears the blocks of the earlier read.
    EXPECT_EQ(1, reader.ReadHexFile((tmp / "missing.hex").c_str(), 0x4000));
    EXPECT_NE(std::string::npos, reader.GetError().find("open failed"));
    EXPECT_EQ(0, reader.GetBlocks().GetSize());
}

}  // namespace

namespace {

// The box of a HEX file that does not load tells a missing file from one that is there but wrong, and
// says what is wrong on which line.
TEST(HexReaderFile, TheBoxTellsAMissingFileFromAMalformedOne)
{
    flashtest::CFlashTestSession session;
    ASSERT_TRUE(session.SetUpChip("OZ51F60"));
    platform::ScopedTempFolder tmp("hxflash");
    ASSERT_TRUE(platform::WriteTextFile(tmp / "bad.hex", Rec(0, Bytes(4, 1)) + ":0300300002337A1F\n" + kEnd));
    const struct {
        const char* file;
        const char* key;     // the box's lead text
        const char* detail;  // and the reader's
    } cases[] = {
        {"missing.hex", "DownloadMissHex", "missing.hex open failed"},
        {"bad.hex", "HexFileInvalid", "bad.hex line 2: record checksum is wrong"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        session.m_Boxes.clear();
        // Each failed load must show exactly one box.
        EXPECT_FALSE(session.m_FlashCtrl.LoadHexForDownload(tmp / c.file, 0x8000, true));
        ASSERT_EQ(1u, session.m_Boxes.size());
        // The box must begin with the key's message text up to its first '%', and it must also
        // contain the reader's detail.
        const std::string lead = session.MessageText(c.key).substr(0, session.MessageText(c.key).find('%'));
        ASSERT_FALSE(lead.empty());
        EXPECT_EQ(0u, session.m_Boxes[0].find(lead)) << session.m_Boxes[0];
        EXPECT_NE(std::string::npos, session.m_Boxes[0].find(c.detail)) << session.m_Boxes[0];
    }
    // The last box is the malformed file's, and it does not contain the missing-file text, so the
    // two boxes differ.
    EXPECT_EQ(std::string::npos, session.m_Boxes[0].find(session.MessageText("DownloadMissHex")));
}

}  // namespace
