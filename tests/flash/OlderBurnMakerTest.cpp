// The older burn-file maker on the synthetic chips: the trailer text and its checksum with an odd skip
// count (checked with crcmod), the 0xFF images of the 0x5827 chips, statuses 11 and 12, the reserved
// bytes, HEX data past 64 KB, the missing HEX file and the copy for the debug page.
#include <gtest/gtest.h>

#include <filesystem>

#include "BurnTestSession.h"
#include "BurnTestSupport.h"
#include "chipdb/IcInfo.h"
#include "flash/BurnFileFormat.h"
#include "flash/dormant/OlderBurnMaker.h"
#include "platform/ui/UiScript.h"

using namespace burntest;

namespace {

std::string HexOf(const std::vector<std::pair<UINT, std::vector<BYTE>>>& runs)
{
    std::string text;
    for (const auto& r : runs)
        AppendBurnRecords(text, r.second.data(), static_cast<UINT>(r.second.size()), r.first, 16);
    return text + kBurnEndRecord;
}

struct OlderMaker : BurnTest {
    std::string base;

    void SetUp() override
    {
        BurnTest::SetUp();
        base = Tmp("prog");
        Use("OZ51F20");
    }
    void Use(const std::string& chip)
    {
        NewSession(chip);
        session->m_strOutputBase = base;
    }
    void UseHex(const std::string& text) { WriteFile(base + ".hex", text); }
    int Make(int nArg, bool bCopy = false)
    {
        session->m_Boxes.clear();
        session->m_Output.clear();
        COlderBurnMaker maker(*session);
        maker.m_LocalTime = FixedTime;
        return maker.MakeOzmiFile(nArg, bCopy);
    }
    std::string Output() const
    {
        std::string s;
        for (const auto& o : session->m_Output)
            s += o;
        return s;
    }
    UINT Total() const
    {
        BurnImageShape shape;
        std::string why;
        EXPECT_TRUE(GetBurnImageShape(session->m_Chip, shape, why));
        return shape.unTotal;
    }
    BurnFileParts Parts() const { return SplitBurnFile(ReadFile(base + ".ozmi"), (Total() + 15) / 16); }
    // The data records as bytes (srec_cat); empty when srec_cat is missing or refuses them.
    std::string DataImage()
    {
        EXPECT_TRUE(HaveProgram("/usr/bin/srec_cat")) << "srec_cat is missing (Debian package srecord)";
        WriteFile(Tmp("data.hex"), Parts().dataHex);
        return SrecImage(Tmp("data.hex"), Total());
    }
};

TEST_F(OlderMaker, TrailerTextAndChecksumWithAnOddSkipCount)
{
    // OZ51F20: 16 KB flash, its two option bytes after it, ChkSum_SKIP_NUM 17.
    UseHex(HexOf({{0, {0x02, 0x01, 0x00}}, {0x100, {0x75, 0x81, 0x30, 0x80, 0xFE}}}));
    ASSERT_EQ(COlderBurnMaker::eOlderMade, Make(1));
    EXPECT_TRUE(session->m_Boxes.empty());
    const BurnFileParts parts = Parts();
    EXPECT_TRUE(parts.bCrLf);
    ASSERT_EQ(64u, parts.trailer.size());
    const std::string trailer(parts.trailer.begin(), parts.trailer.end());
    // "v" + version + "550200" + 2024-01-02 03:04:05; bytes 32..34 carry 00 00 FF over the text.
    EXPECT_EQ("v1.05.07.82.R550200202401020", trailer.substr(4, 28));
    EXPECT_EQ(std::string("\0\0\xFF"
                          "05\0",
                          6),
              trailer.substr(32, 6));
    EXPECT_NE(std::string::npos, Output().find("Make ozmi file : OK\n"));
    EXPECT_NE(std::string::npos, Output().find("Success!\n"));

    const std::string image = DataImage();
    ASSERT_EQ(Total(), image.size());
    EXPECT_EQ(std::string("\x02\x01\x00", 3), image.substr(0, 3));
    EXPECT_EQ(std::string(5, '\x32'), image.substr(0x7B, 5));
    // The trailer checksum skips 17 bytes as they stand: W = the image with the checksum masks up to
    // 0x3FF0, then the trailer with the chip ID at 32..34 and no checksum.
    const CIcInfo& chip = session->m_Chip;
    std::string W = image;
    for (UINT i = 0; i < chip.IapOptionIndex; ++i)
        W[0x4000 + i] = static_cast<char>((static_cast<BYTE>(W[0x4000 + i]) & chip.OPT_CKS_A[i]) | chip.OPT_CKS_O[i]);
    std::string t = trailer;
    t[2] = t[3] = 0;
    t[32] = static_cast<char>(chip.CHIP_ID >> 16);
    t[33] = static_cast<char>(chip.CHIP_ID >> 8);
    t[34] = static_cast<char>(chip.CHIP_ID);
    const UINT at = 2 * ((Total() - 17) >> 1);
    const std::string summed = (W.substr(0, at) + t).substr(0, 2 * ((Total() + 64 - 17) >> 1));
    const int expected = CrcmodCms(SwapPairs(summed));
    ASSERT_GE(expected, 0) << "python3 with crcmod is missing (Debian package python3-crcmod)";
    EXPECT_EQ(expected, (static_cast<BYTE>(trailer[2]) << 8) | static_cast<BYTE>(trailer[3]));
}

TEST_F(OlderMaker, ChipsOf5827FillWithFFAndKeepHalfTheFlash)
{
    session->m_Chip.CHIP_ID = 0x582720;
    UseHex(HexOf({{0x10, {0xAA}}}));
    ASSERT_EQ(COlderBurnMaker::eOlderMade, Make(1));
    const std::string image = DataImage();
    ASSERT_EQ(Total(), image.size());
    EXPECT_EQ(std::string(16, '\xFF'), image.substr(0, 16));
    EXPECT_EQ('\xAA', image[0x10]);
    EXPECT_EQ(std::string(0x6A, '\xFF'), image.substr(0x11, 0x6A));
    EXPECT_EQ(std::string(5, '\x32'), image.substr(0x7B, 5));
    EXPECT_EQ('\xFF', image[0x3BFF]);
    // The binary side file holds the same fill up to the code end.
    EXPECT_EQ(std::string(16, '\xFF') + "\xAA", ReadFile(base + "_bin.bin"));

    // The first option byte (right after the flash) 0x78: code above 8 KB is refused with status 12.
    CIcInfo& chip = session->m_Chip;
    chip.OPT_HEX_A[0] = 0xFF;
    chip.OPT_HEX_O[0] = 0x00;
    chip.SYSCFG[0] = 0x78;
    UseHex(HexOf({{0x1FFF, {1}}}));
    EXPECT_EQ(COlderBurnMaker::eOlderMade, Make(1));
    UseHex(HexOf({{0x2000, {1}}}));
    EXPECT_EQ(COlderBurnMaker::eOlderHalfFlash, Make(1));
    ASSERT_EQ(1u, session->m_Boxes.size());
    EXPECT_EQ("\nConvert failed!!!\nCode size over range : select size = 0x2000 ; Code size = 0x2001; \n Please "
              "reference user manual.\n",
              session->m_Boxes[0]);
    EXPECT_EQ("Code size over range : select size = 0x2000 ; Code size = 0x2001; \n", Output());

    // The second option byte 0xE0: the checksum goes to information bytes 16 and 17 as well (the
    // information block of this chip is 16 bytes, so a longer one is needed to see them).
    chip.SYSCFG[0] = 0;
    chip.OPT_HEX_A[1] = 0xFF;
    chip.SYSCFG[1] = 0xE0;
    chip.INFO_SIZE = 0x20;
    ASSERT_EQ(COlderBurnMaker::eOlderMade, Make(1));
    const BurnFileParts parts = Parts();
    ASSERT_EQ(0x20u, parts.info.size());
    EXPECT_EQ(parts.info[5], parts.info[16]);
    EXPECT_EQ(parts.info[6], parts.info[17]);
}

TEST_F(OlderMaker, IapOverlapIsStatus11)
{
    Use("OZ51F40");
    CIcInfo& chip = session->m_Chip;
    chip.SYSCFG[3] = static_cast<BYTE>((chip.SYSCFG[3] & 0xF0) | 1);  // IAP size 1024 by the chip's table
    UseHex(HexOf({{0x7C00, {1}}}));
    EXPECT_EQ(COlderBurnMaker::eOlderIapOverlap, Make(1));
    ASSERT_EQ(1u, session->m_Boxes.size());
    EXPECT_EQ("\nConvert failed!!!\nCode size is over to overlap IAP area : select size = 0x7C00 ; Code size = 0x7C01; "
              "\nPlease recheck the IAP range.\n",
              session->m_Boxes[0]);
    EXPECT_EQ("Code size over range : select size = 0x7C00 ; Code size = 0x7C01; \n", Output());
    UseHex(HexOf({{0x7BFF, {1}}}));
    EXPECT_EQ(COlderBurnMaker::eOlderMade, Make(1));
}

TEST_F(OlderMaker, ReservedBytesEndTheMakeAndLeaveTheEarlierFile)
{
    UseHex(HexOf({{0x200, {1}}}));
    ASSERT_EQ(COlderBurnMaker::eOlderMade, Make(1));
    const std::string earlier = ReadFile(base + ".ozmi");

    const std::string kBox =
        "1.Code Range Error!! 0x7B~0x82 Can't Be Used!!\n\n2.Please Check Options->Xld Locate->Code Range";
    // A run that starts before the debug vector and reaches into it counts as well.
    for (const UINT start : {0x7Bu, 0x82u, 0x70u}) {
        UseHex(HexOf({{start, std::vector<BYTE>(12, 0x11)}}));
        EXPECT_EQ(COlderBurnMaker::eOlderFailed, Make(1)) << start;
        EXPECT_TRUE(session->m_Boxes.empty());
        EXPECT_EQ(COlderBurnMaker::eOlderFailed, Make(0)) << start;
        EXPECT_EQ(std::vector<std::string>{kBox}, session->m_Boxes);
    }
    EXPECT_EQ(earlier, ReadFile(base + ".ozmi"));
    UseHex(HexOf({{0x70, std::vector<BYTE>(11, 0x11)}, {0x83, {0x22}}}));  // ends at 0x7A, starts at 0x83
    EXPECT_EQ(COlderBurnMaker::eOlderMade, Make(1));
}

TEST_F(OlderMaker, InputFailures)
{
    // No HEX file.
    EXPECT_EQ(COlderBurnMaker::eOlderFailed, Make(1));
    EXPECT_EQ(std::vector<std::string>{"Convert Fail! \nFail to open Hex file!\n Please rebuild project and check "
                                       "\"Create HEX File(HEX-80)\"."},
              session->m_Boxes);
    // Data past 0xFFFF is refused, never stored past the 64 KB buffer.
    UseHex(":10FFF800000102030405060708090A0B0C0D0E0F70\n" + std::string(kBurnEndRecord));
    EXPECT_EQ(COlderBurnMaker::eOlderFailed, Make(1));
    EXPECT_EQ(1u, session->m_Boxes.size());
    EXPECT_FALSE(std::filesystem::exists(base + ".ozmi"));
    // Code larger than the flash.
    UseHex(HexOf({{0x4000, {1}}}));
    EXPECT_EQ(COlderBurnMaker::eOlderFailed, Make(1));
    EXPECT_EQ(
        std::vector<std::string>{"\nDebug section overlap! Please reference user manual.\n Debug vector is 0x007B "
                                 "and error address is 0x4001. \n"},
        session->m_Boxes);
    EXPECT_EQ("Code size over range : Chip size = 0x4000 ; Code size = 0x4001; \n", Output());
}

TEST_F(OlderMaker, ResultBoxAndCopyForTheDebugPage)
{
    UseHex(HexOf({{0x200, {1}}}));
    platform::ui::ClearJournal();
    ASSERT_EQ(COlderBurnMaker::eOlderMade, Make(0, true));
    ASSERT_EQ(1u, session->m_Boxes.size());
    const std::string checksum = Output().substr(Output().find("*** checksum is 0x"), 26);
    EXPECT_EQ("\n\n" + checksum + "\n", session->m_Boxes[0].substr(session->m_Boxes[0].size() - 29));
    const std::string copy = Tmp("OZ51F20.ozmi");
    EXPECT_EQ(ReadFile(base + ".ozmi"), ReadFile(copy));
    const auto journal = platform::ui::Journal();
    ASSERT_FALSE(journal.empty());
    EXPECT_NE(std::string::npos, journal.back().find("\"Dbg Info\" \"Copy OzmiFile to :" + copy + "\""))
        << journal.back();

    // A chip name that is not a plain file name copies nothing outside the folder.
    session->m_strChipName = "../escaped";
    ASSERT_EQ(COlderBurnMaker::eOlderMade, Make(1, true));
    EXPECT_FALSE(std::filesystem::exists(Tmp("../escaped.ozmi")));
    EXPECT_NE(std::string::npos, platform::ui::Journal().back().find("failed"));
}

}  // namespace
