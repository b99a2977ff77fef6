/*
 * Tests for ParseHexRecord, which splits one Intel HEX line into count, address, type and data,
 * and returns a status for each kind of malformed line; they also cover ParseHexField, which reads
 * a hex number of at most a given width.
 */
#include <gtest/gtest.h>

#include "flash/HexRecord.h"

namespace {

TEST(HexRecord, ParsesDataRecord)
{
    HexRecord rec;
    // The checksum works out as 03 + 00 + 30 + 00 + 02 + 33 + 7A = E2, and 0x100 - 0xE2 = 0x1E.
    ASSERT_EQ(eHexLineOk, ParseHexRecord(":0300300002337A1E", rec));
    EXPECT_EQ(3u, rec.nCount);
    EXPECT_EQ(0x0030u, rec.nAddress);
    EXPECT_EQ(0u, rec.nType);
    EXPECT_EQ(0x02, rec.aData[0]);
    EXPECT_EQ(0x33, rec.aData[1]);
    EXPECT_EQ(0x7A, rec.aData[2]);
}

TEST(HexRecord, AcceptsLowerCaseAndTrailingBlanks)
{
    HexRecord rec;
    // Lowercase digits are accepted, and so are a trailing blank and CR.
    EXPECT_EQ(eHexLineOk, ParseHexRecord(":0300300002337a1e \r", rec));
    EXPECT_EQ(0x7A, rec.aData[2]);
    EXPECT_EQ(eHexLineOk, ParseHexRecord(":00000001FF", rec));
    EXPECT_EQ(1u, rec.nType);
}

TEST(HexRecord, RejectsMalformedLines)
{
    struct Case {
        const char* line;
        HexLineStatus expected;
    } const cases[] = {
        {"", eHexLineNoColon},
        {" :00000001FF", eHexLineNoColon},
        {"00000001FF", eHexLineNoColon},
        {":0000001FF", eHexLineTooShort},
        {":00000001FG", eHexLineBadCharacter},
        {":0300300002337A1F", eHexLineBadChecksum},
        {":0400300002337A1E", eHexLineLengthMismatch},  // count says 4, line holds 3
        {":0200300002337A1E", eHexLineLengthMismatch},  // count says 2, line holds 3
        {":0300300002337A1", eHexLineLengthMismatch},
        {":FF00000000", eHexLineLengthMismatch},  // count 255 on a short line: no read past it
    };
    for (const Case& c : cases) {
        HexRecord rec;
        EXPECT_EQ(c.expected, ParseHexRecord(c.line, rec)) << c.line;
    }
}

TEST(HexRecord, LongestRecordParses)
{
    std::string line = ":FF000000";
    unsigned sum = 0xFF;
    // The count 0xFF starts the sum, and each of the 255 bytes adds 0xA5.
    for (int i = 0; i < 255; ++i) {
        line += "A5";
        sum += 0xA5;
    }
    char tail[3];
    snprintf(tail, sizeof tail, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    line += tail;
    HexRecord rec;
    ASSERT_EQ(eHexLineOk, ParseHexRecord(line, rec));
    EXPECT_EQ(255u, rec.nCount);
    EXPECT_EQ(0xA5, rec.aData[254]);
}

TEST(HexRecord, ParseHexFieldSkipsLeadingZerosWithinWidth)
{
    EXPECT_EQ(0x10, ParseHexField("0010", 4));
    // The width caps how many characters are read: "10000000" with width 2 gives 0x10, and
    // "0000FF" with width 4 gives 0.
    EXPECT_EQ(0x10, ParseHexField("10000000", 2));
    EXPECT_EQ(0, ParseHexField("0000FF", 4));
    EXPECT_EQ(0xAB, ParseHexField(" ab", 3));
    EXPECT_EQ(0x12, ParseHexField("12G4", 4));
    // With width -1, only the first eight digits go into the result.
    EXPECT_EQ(0x12345678, ParseHexField("123456789", -1));
}

}  // namespace
