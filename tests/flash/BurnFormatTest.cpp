// The burn file's pieces: record lines (against srec_cat), the checksum CRC (against crcmod and a known
// check value), the six checksum rules, the information block and the trailer.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "BurnTestSupport.h"
#include "chipdb/IcInfo.h"
#include "common/FileUtil.h"
#include "flash/BurnFileFormat.h"
#include "platform/TempFolder.h"

using namespace burntest;

namespace {

// Every byte is the low eight bits of one mt19937 draw, so a seed always gives the same bytes and
// a failing case can be reproduced.
std::string RandomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(gen());
    return s;
}

const BYTE* Bytes(const std::string& s) { return reinterpret_cast<const BYTE*>(s.data()); }

// BurnCrc counts 16-bit words, so the length is halved: "21436587" is 8 bytes and 4 words, and an
// odd last byte would be left out.
WORD Crc(const std::string& bytes) { return BurnCrc(Bytes(bytes), bytes.size() / 2); }

TEST(BurnRecords, MatchWhatSrecCatWrites)
{
    ASSERT_TRUE(HaveProgram("/usr/bin/srec_cat")) << "srec_cat is missing (Debian package srecord)";
    // 0x125 bytes make 18 full 16-byte records and one record of 5.
    const std::string image = RandomBytes(0x125, 1);  // the last record is short
    platform::ScopedTempFolder tmp("hxrec");
    WriteFile(tmp / "image.bin", image);
    // -obs=16 and -address-length=2 ask srec_cat for 16-byte data records with 16-bit addresses,
    // the layout AppendBurnRecords is expected to produce byte for byte, end record included.
    ASSERT_EQ(0,
              RunProgram({"srec_cat", tmp / "image.bin", "-binary", "-o", tmp / "image.hex", "-intel", "-obs=16",
                          "-address-length=2"}));
    std::string records;
    AppendBurnRecords(records, Bytes(image), static_cast<UINT>(image.size()), 0, kBurnRecordBytes);
    records += kBurnEndRecord;
    EXPECT_EQ(ReadFile(tmp / "image.hex"), records);
}

TEST(BurnRecords, AddressesWrapAt64K)
{
    // Option bytes after a 64 KB flash follow the flash records at address 0x0000 again.
    std::string out;
    const BYTE option[4] = {0x12, 0x34, 0x56, 0x78};
    // Address 0x10000 is written as 0000; the record checksum is 04+12+34+56+78 = 0x118, whose low
    // byte 0x18 negated gives E8.
    AppendBurnRecord(out, option, 0x10000, 4);
    // Here the sum is 02+FF+FE+12+34 = 0x245, low byte 0x45, negated BB.
    AppendBurnRecord(out, option, 0xFFFE, 2);
    EXPECT_EQ(":0400000012345678E8\n:02FFFE001234BB\n", out);
}

TEST(BurnCrc, IsTheCommonCrcOverSwappedBytes)
{
    // CRC-16 (0x8005, preset 0xFFFF, no reflection) of "12345678" is 0x972D; the words hold each pair
    // low byte first.
    EXPECT_EQ(0x972D, Crc("21436587"));
    // With no words the result is the preset 0xFFFF.
    EXPECT_EQ(0xFFFF, BurnCrc(nullptr, 0));
    const std::string data = RandomBytes(4096, 2);
    // SwapPairs undoes the low-byte-first word order, so crcmod sees the same 2048 words as
    // BurnCrc.
    const int oracle = CrcmodCms(SwapPairs(data));
    ASSERT_GE(oracle, 0) << "python3 with crcmod is missing (Debian package python3-crcmod)";
    EXPECT_EQ(oracle, Crc(data));
}

// A small chip whose option bytes lie inside the flash, and an image of random bytes.
struct ChecksumRules : ::testing::Test {
    CIcInfo chip;
    BurnImageShape shape;
    std::string B;  // the burn image with its zero tail
    // W is the checksum image that ComputeBurnChecksum and BuildBurnTrailer may move bytes in; B
    // is only read.
    std::vector<BYTE> W;

    void SetUp() override
    {
        // A 0x100-byte flash with four option bytes at 0xFC inside it, so the image total stays
        // 0x100, the length the expected checksums below use.
        chip.unFlashSize = 0x100;
        chip.OPT_SADDR = 0xFC;
        chip.IapOptionIndex = 4;
        chip.VECTOR = 0x33;
        Shape();
    }
    void Shape()
    {
        std::string why;
        ASSERT_TRUE(GetBurnImageShape(chip, shape, why)) << why;
        // The fixed seed makes B the same in every test and after every Shape call.
        B = RandomBytes(shape.unTotal, 3) + std::string(kBurnImageSlack, '\0');
    }
    // The checksum of the rules, with W starting as B with a zero tail.
    bool Compute(WORD& checksum, const BurnChecksumSwitches& sw = {}, DWORD iap = 0)
    {
        // W is rebuilt on each call, so bytes a rule moved in an earlier call cannot leak into the
        // next checksum.
        W.assign(shape.unTotal + kChecksumImageSlack, 0);
        std::memcpy(W.data(), B.data(), shape.unTotal);
        std::string why;
        return ComputeBurnChecksum(chip, sw, shape, Bytes(B), iap, W, BurnCrc, checksum, why);
    }
    std::string Image() const { return B.substr(0, shape.unTotal); }
};

TEST_F(ChecksumRules, EachRuleSumsTheBytesItNames)
{
    WORD cs = 0;
    ASSERT_TRUE(Compute(cs));
    EXPECT_EQ(Crc(Image()), cs) << "whole image";

    chip.bChkSumSkip = 1;
    chip.ChkSum_SKIP = 0x20;
    chip.ChkSum_SKIP_NUM = 4;
    ASSERT_TRUE(Compute(cs));
    // Skip of 4 at 0x20: bytes 0x20..0x23 are dropped and the CRC runs over 0xFC bytes.
    EXPECT_EQ(Crc(Image().erase(0x20, 4)), cs) << "even skip: the 4 bytes are left out";

    chip.ChkSum_SKIP_NUM = 3;
    ASSERT_TRUE(Compute(cs));
    // The skip count is rounded down to whole words: 3 becomes 2.
    EXPECT_EQ(Crc(Image().erase(0x20, 2)), cs) << "odd skip of 3 takes 2 bytes out";
    chip.bChkSumSkip = 0;

    chip.PageLock.Enable = 1;
    chip.PageLock.Checksum2.End = 0x7F;
    ASSERT_TRUE(Compute(cs, {true, true}));
    // With both switches, Checksum2 runs from 0 to End 0x7F inclusive (0x80 bytes), followed by
    // the image's last word at 0xFE.
    EXPECT_EQ(Crc(Image().substr(0, 0x80) + Image().substr(0xFE, 2)), cs) << "page lock 12K";
    chip.PageLock.Checksum1.Start = 0x10;
    chip.PageLock.Checksum1.End = 0x4F;
    ASSERT_TRUE(Compute(cs, {false, true}));
    // With only the second switch, Checksum1 runs from 0x10 to 0x4F inclusive, 0x40 bytes.
    EXPECT_EQ(Crc(Image().substr(0x10, 0x40)), cs) << "page lock End-4K";
    chip.PageLock.Enable = 0;
}

TEST_F(ChecksumRules, IapRulesMoveTheOptionBytesAndRestoreTheImage)
{
    // IAPADDR selects the IAP option byte by its index among the option bytes at OPT_SADDR; an IAP
    // size of 8 is passed to Compute.
    chip.IAPADDR = 1;
    const std::string options = Image().substr(0xFC, 4);
    WORD cs = 0;

    chip.ChkSum_SKIP_IAP = 0x40;
    chip.ChkSum_SKIP_NUM_IAP = 2;
    ASSERT_TRUE(Compute(cs, {}, 8));
    std::string expected = Image();
    // The options land at 2 * ((0x40 - 8) >> 1) = 0x38, and the CRC covers 0x100 - 8 - 2 + 4 =
    // 0xFA bytes.
    expected.replace(0x38, 4, options);  // 2 * ((0x40 - 8) >> 1)
    EXPECT_EQ(Crc(expected.substr(0, 0x100 - 8 - 2 + 4)), cs);
    EXPECT_EQ(0, std::memcmp(W.data(), B.data(), shape.unTotal)) << "the checksum image is restored";

    chip.ChkSum_SKIP_IAP = 0;
    chip.bChkSumSkip = 1;
    chip.ChkSum_SKIP = 0x20;
    chip.ChkSum_SKIP_NUM = 4;
    ASSERT_TRUE(Compute(cs, {}, 8));
    expected = Image();
    expected.replace(0xF8, 4, options);  // the options right below the IAP area
    // Without an IAP skip, the options go to 0x100 - 8 = 0xF8 and the CRC covers 0xFC bytes.
    EXPECT_EQ(Crc(expected.substr(0, 0x100 - 8 + 4)), cs);
    // Restored, then the even skip moved in W: it reaches only the trailer checksum.
    expected = Image();
    // The even skip of 4 closed the gap in W: everything from 0x24 moved down to 0x20.
    expected.replace(0x20, 0x100 - 0x24, Image().substr(0x24));
    EXPECT_EQ(expected, std::string(W.begin(), W.begin() + 0x100));
}

TEST_F(ChecksumRules, IapSizeFromTheOptionNibble)
{
    // With IAPADDR 1 the IAP option is the byte at OPT_SADDR + 1.
    const BYTE iapByte = 0xFC + 1;
    chip.IAPADDR = 1;
    const struct {
        BYTE option;  // the image's IAP option byte
        bool bTable;  // the chip has an IAP_SIZE table
        DWORD expected;
    } cases[] = {
        {0x00, false, 0},      {0x01, false, 1},   {0x03, false, 8},   {0xF2, false, 4},
        {0x0F, false, 0x8000}, {0x01, true, 1024}, {0x03, true, 4096},
    };
    // Without a table the low nibble alone sets the size (0xF2 gives the same 4 as 2 would); with
    // a table the nibble indexes IAP_SIZE, so 1 gives 1024 and 3 gives 4096.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "option 0x" << std::hex << int(c.option) << " table " << c.bTable);
        B[iapByte] = static_cast<char>(c.option);
        chip.bHasIapSize = c.bTable;
        chip.IAP_SIZE[1] = 1024;
        chip.IAP_SIZE[3] = 4096;
        EXPECT_EQ(c.expected, BurnIapSize(chip, Bytes(B), shape));
    }
    // IAPADDR 0xFF means no IAP option byte, and the size is 0 whatever the image holds.
    chip.IAPADDR = 0xFF;  // no IAP area
    EXPECT_EQ(0u, BurnIapSize(chip, Bytes(B), shape));
}

TEST_F(ChecksumRules, ValuesOutsideTheImagesAreRefused)
{
    WORD cs = 0;
    chip.PageLock.Enable = 1;
    // A page-lock end of 0x200 lies past the 0x100-byte image.
    chip.PageLock.Checksum1.End = 0x200;
    EXPECT_FALSE(Compute(cs, {false, true}));
    chip.PageLock.Enable = 0;
    chip.IAPADDR = 1;
    // A skip start of 4 lies below the IAP size of 8.
    chip.ChkSum_SKIP_IAP = 4;  // below the IAP size
    EXPECT_FALSE(Compute(cs, {}, 8));

    std::string why;
    CIcInfo bad;
    bad.unFlashSize = 0x100;
    bad.OPT_SADDR = 0xFE;
    bad.IapOptionIndex = 4;  // two option bytes past the flash end
    EXPECT_FALSE(GetBurnImageShape(bad, shape, why));
    bad.OPT_SADDR = 0x100;
    bad.IapOptionIndex = 0x101;
    EXPECT_FALSE(GetBurnImageShape(bad, shape, why));
    bad.IapOptionIndex = 4;
    bad.VECTOR = 0xFF;
    EXPECT_FALSE(GetBurnImageShape(bad, shape, why));
    bad.VECTOR = 0x33;
    ASSERT_TRUE(GetBurnImageShape(bad, shape, why)) << why;
    // Option bytes starting at the flash end add their four bytes to the total: 0x100 + 4.
    EXPECT_EQ(0x104u, shape.unTotal);
    EXPECT_EQ(0x100u, shape.unOptionBase);
}

TEST_F(ChecksumRules, InformationBlock)
{
    chip.CHIP_ID = 0x7A1040;
    chip.PageLock.Enable = 1;
    // An odd top 0x51 is rounded up to the even 0x52; a top of 0 still gives 0x38, past the vector
    // 0x33.
    const UINT E = BurnCodeEnd(0x33, 0x51);
    EXPECT_EQ(0x52u, E);
    EXPECT_EQ(0x38u, BurnCodeEnd(0x33, 0));

    BYTE info[kBurnInfoBlockSize];
    // The End-4K layout keeps the checksum in bytes 8 and 9 and writes E big-endian into bytes 14
    // and 15 (00 52).
    BuildBurnInfoBlock(info, chip, {false, true}, shape, Bytes(B), 0xBEEF, false, E);
    const BYTE end4k[16] = {0x7A, 0x10, 0x40, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                            0xBE, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x52};
    EXPECT_EQ(0, std::memcmp(info, end4k, 16)) << "End-4K: the checksum at 8 and 9, byte 7 without IAP";
    for (unsigned i = 16; i < kBurnInfoBlockSize; ++i)
        ASSERT_EQ(0xFF, info[i]);

    chip.IAPADDR = 2;
    // With the on-chip CRC flag and default switches, the checksum moves to bytes 5 and 6, byte 7
    // takes the image's IAP option byte, and bytes 12 and 13 hold the high and low byte of a
    // Modbus CRC16 over the first E bytes.
    BuildBurnInfoBlock(info, chip, {}, shape, Bytes(B), 0xBEEF, true, E);
    EXPECT_EQ(0xBE, info[5]);
    EXPECT_EQ(0xEF, info[6]);
    EXPECT_EQ(0xFF, info[8]);
    EXPECT_EQ(static_cast<BYTE>(B[0xFC + 2]), info[7]);
    const WORD crc = Crc16Modbus(Bytes(B), static_cast<int>(E));
    EXPECT_EQ(crc >> 8, info[12]);
    EXPECT_EQ(crc & 0xFF, info[13]);
}

TEST_F(ChecksumRules, TrailerCarriesTheVersionAndItsChecksum)
{
    chip.CHIP_ID = 0x7A1020;
    chip.bChkSumSkip = 1;
    chip.ChkSum_SKIP_NUM = 3;
    // The text is 28 characters, so with its terminating zero it fits between trailer byte 4 and
    // byte 32.
    const std::string text = BurnTrailerText("1.05.07.82.R", FixedTime());
    EXPECT_EQ("v1.05.07.82.R020240102030405", text);
    EXPECT_EQ(28u, text.size());

    W.assign(shape.unTotal + kChecksumImageSlack, 0);
    std::memcpy(W.data(), B.data(), shape.unTotal);
    const std::vector<BYTE> before = W;
    BYTE trailer[kBurnTrailerSize];
    BuildBurnTrailer(trailer, text, chip, shape, W, BurnCrc);
    EXPECT_EQ(text, std::string(reinterpret_cast<const char*>(trailer + 4)));
    EXPECT_EQ(0, trailer[0]);
    EXPECT_EQ(0, trailer[32]);
    EXPECT_EQ(0, trailer[33]);
    EXPECT_EQ(0xFF, trailer[34]);
    // The checksum covers W with the trailer at 2 * ((total - k) >> 1), k = 3 rounded down to even, its
    // checksum bytes zero and the chip ID in bytes 32..34.
    std::string expected(before.begin(), before.end());
    std::string placed(reinterpret_cast<const char*>(trailer), kBurnTrailerSize);
    placed[2] = placed[3] = '\0';
    // The chip ID 0x7A1020 enters the checksum big-endian, although the built trailer keeps 00 00
    // FF in bytes 32..34.
    placed[32] = '\x7A', placed[33] = '\x10', placed[34] = '\x20';
    expected.replace(0xFE, kBurnTrailerSize, placed);
    EXPECT_EQ(Crc(expected.substr(0, 0x100 + 64 - 2)), (trailer[2] << 8) | trailer[3]);

    // A 62-character text cannot fit from byte 4 with its zero, and the trailer is left all zero.
    BuildBurnTrailer(trailer, std::string(62, 'x'), chip, shape, W, BurnCrc);
    EXPECT_EQ(std::string(kBurnTrailerSize, '\0'),
              std::string(reinterpret_cast<const char*>(trailer), kBurnTrailerSize));
    // Of the 60 characters, 59 are kept: bytes 4..62, then the zero in byte 63.
    BuildBurnTrailer(trailer, std::string(60, 'x'), chip, shape, W, BurnCrc);
    EXPECT_EQ('x', trailer[62]);
    EXPECT_EQ(0, trailer[63]) << "a 60-character text is cut so its terminating zero fits";
}

}  // namespace
