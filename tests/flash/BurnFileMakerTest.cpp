// The burn-file maker on the synthetic chip family: a burn file of an sdcc-built program read back with
// srec_cat and its checksum checked with crcmod; the failures of the HEX load and of the reserved areas;
// empty-chip files, the on-chip CRC16 and the result text.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "BurnTestSession.h"
#include "BurnTestSupport.h"
#include "chipdb/IcInfo.h"
#include "common/FileUtil.h"
#include "flash/BurnFileFormat.h"
#include "platform/Format.h"

using namespace burntest;

namespace {

const std::string kSort = std::string(HX_SOURCE_DIR) + "/testdata/programs/sort.hex";

// Intel HEX text of a few byte runs.
std::string HexOf(const std::vector<std::pair<UINT, std::vector<BYTE>>>& runs)
{
    std::string text;
    for (const auto& r : runs)
        AppendBurnRecords(text, r.second.data(), static_cast<UINT>(r.second.size()), r.first, 16);
    return text + kBurnEndRecord;
}

struct Maker : BurnTest {
    std::string base;  // the HEX base: base.hex in, base.ozmi out

    void SetUp() override
    {
        BurnTest::SetUp();
        base = Tmp("prog");
        NewSession("OZ51F20");
    }
    void UseHex(const std::string& text) { WriteFile(base + ".hex", text); }
    // As MakeOzmi does: the flash controller's HEX load, then the make.
    int Make(int flags, CIcInfo* pChip = nullptr)
    {
        session->m_Boxes.clear();
        session->m_Output.clear();
        session->m_FlashCtrl.LoadHexForBurn(base, false);
        session->m_Boxes.clear();
        return session->m_BurnFileMaker.MakeBurnFile(pChip ? pChip : &session->m_Chip, (base + ".ozmi").c_str(),
                                                     base.c_str(), flags);
    }
    std::string Output() const
    {
        std::string s;
        for (const auto& o : session->m_Output)
            s += o;
        return s;
    }
    unsigned DataRecords() const
    {
        BurnImageShape shape;
        std::string why;
        EXPECT_TRUE(GetBurnImageShape(session->m_Chip, shape, why));
        return (shape.unTotal + 15) / 16;
    }
    // The burn file's data records as srec_cat reads them.
    std::string DataImage(unsigned size)
    {
        const BurnFileParts parts = SplitBurnFile(ReadFile(base + ".ozmi"), DataRecords());
        WriteFile(Tmp("data.hex"), parts.dataHex);
        return SrecImage(Tmp("data.hex"), size);
    }
    BYTE HexOption(int i) const
    {
        const CIcInfo& c = session->m_Chip;
        return static_cast<BYTE>((c.SYSCFG[i] & c.OPT_HEX_A[i]) | c.OPT_HEX_O[i]);
    }
};

TEST_F(Maker, BurnFileOfAnSdccProgram)
{
    ASSERT_TRUE(HaveProgram("/usr/bin/srec_cat")) << "srec_cat is missing (Debian package srecord)";
    UseHex(ReadFile(kSort));
    ASSERT_EQ(CBurnFileMaker::eBurnMade, Make(CBurnFileMaker::eMakeRangeBoxes));
    EXPECT_TRUE(session->m_Boxes.empty());
    EXPECT_EQ("Make burned file : OK\nSuccess!\n", Output());

    // Data records: the program, the debug vector's five 0x32 bytes, the option bytes after the flash.
    std::string expected = SrecImage(kSort, 0x4000);
    ASSERT_EQ(0x4000u, expected.size());
    EXPECT_EQ(expected.substr(0, 0x5F9), ReadFile(base + "_bin.bin")) << "the converted program";
    expected.replace(0x7B, 5, std::string(5, '\x32'));
    for (int i = 0; i < 2; ++i)
        expected += static_cast<char>(HexOption(i));
    EXPECT_EQ(expected, DataImage(0x4002));

    const BurnFileParts parts = SplitBurnFile(ReadFile(base + ".ozmi"), DataRecords());
    EXPECT_TRUE(parts.bCrLf);
    ASSERT_EQ(16u, parts.info.size());
    EXPECT_EQ((std::vector<BYTE>{0x7A, 0x10, 0x20, 0xFF, 0xFF}),
              std::vector<BYTE>(parts.info.begin(), parts.info.begin() + 5));
    EXPECT_EQ(0x05, parts.info[14]);  // E: the program's top 0x5F9, made even
    EXPECT_EQ(0xFA, parts.info[15]);
    ASSERT_EQ(64u, parts.trailer.size());
    EXPECT_EQ("v1.05.07.82.R020240102030405", std::string(reinterpret_cast<const char*>(&parts.trailer[4])));
    EXPECT_EQ((std::vector<BYTE>{0, 0, 0xFF}),
              std::vector<BYTE>(parts.trailer.begin() + 32, parts.trailer.begin() + 35));

    // The chip skips 0x11 bytes from 0x3FF0 (odd) of its 0x4002: the checksum covers the first 0x3FF2.
    const WORD checksum = static_cast<WORD>((parts.info[5] << 8) | parts.info[6]);
    const int oracle = CrcmodCms(SwapPairs(expected.substr(0, 0x3FF2)));
    ASSERT_GE(oracle, 0) << "python3 with crcmod is missing (Debian package python3-crcmod)";
    EXPECT_EQ(oracle, checksum);
    const std::string text = session->m_BurnFileMaker.m_strResult;
    EXPECT_EQ(0u, text.rfind("IC: OZ51F20\n\n", 0)) << text;
    EXPECT_NE(std::string::npos, text.find(platform::Format("Checksum: %04X (OZ51F20)", checksum))) << text;
    EXPECT_EQ(std::string::npos, text.find('\t'));

    // The words of the trailer checksum, in the user's own state folder.
    const std::string side = ReadFile(Tmp("state/halvorin/crc16.ttt"));
    EXPECT_EQ(std::size_t((0x4002 + 64 - 0x10) / 2 * 6), side.size());
    EXPECT_EQ("0102\r\n", side.substr(0, 6)) << "the first word: bytes 02 01, low byte first";
}

TEST_F(Maker, FailuresLeaveTheEarlierFile)
{
    const std::string earlier = "earlier burn file";
    const struct {
        const char* what;
        std::string hex;  // "" for no HEX file
        const char* box;  // the start of the first box
        int result;
    } cases[] = {
        {"missing HEX", "", "The HEX file cannot be found", 0},
        {"not Intel HEX", "hello\n", "File ", 0},
        {"bad record checksum", ":0100000001FF\n:00000001FF\n", "File ", 0},
        {"no end record", ":0100000001FE\n", "File ", 0},
        {"code larger than the flash", HexOf({{0x4000, {1}}}), "The code is larger than the flash", 0},
        {"code past the code end", HexOf({{0x3FF5, {1}}}), "Code range error: the program goes beyond 0x3FEF", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(base + ".hex");
        if (!c.hex.empty())
            UseHex(c.hex);
        WriteFile(base + ".ozmi", earlier);
        EXPECT_EQ(c.result, Make(CBurnFileMaker::eMakeRangeBoxes));
        ASSERT_FALSE(session->m_Boxes.empty());
        EXPECT_EQ(0u, session->m_Boxes[0].rfind(c.box, 0)) << session->m_Boxes[0];
        EXPECT_EQ(earlier, ReadFile(base + ".ozmi"));
    }
    // Without the range boxes the area past the code end is not checked.
    EXPECT_EQ(CBurnFileMaker::eBurnMade, Make(0));
    EXPECT_TRUE(session->m_Boxes.empty());
}

TEST_F(Maker, DebugVectorFileProblems)
{
    UseHex(HexOf({{0x100, {1, 2, 3}}}));
    const std::string driver = CopyDriverFolder();
    std::filesystem::remove(driver + "/OZ51F20_DV.bin");
    EXPECT_EQ(CBurnFileMaker::eBurnFailed, Make(0));
    EXPECT_EQ((std::vector<std::string>{"Fail to open file(.bin)", driver + "/OZ51F20_DV.bin"}), session->m_Boxes);

    // An image the ICE section cannot take would leave the program out: the make fails instead.
    WriteFile(driver + "/OZ51F20_DV.bin", std::string(0x8001, '\0'));
    EXPECT_EQ(CBurnFileMaker::eBurnFailed, Make(0));
    ASSERT_EQ(1u, session->m_Boxes.size());
    EXPECT_NE(std::string::npos, session->m_Boxes[0].find("larger than 0x8000 bytes"));
    WriteFile(driver + "/OZ51F20_DV.bin", std::string(0x8000, '\0'));
    EXPECT_EQ(CBurnFileMaker::eBurnMade, Make(0));
}

TEST_F(Maker, ReservedBytesInUse)
{
    // Two bytes among the eight at the debug vector: a box each, and the file is still made, with the
    // five reserved bytes replaced.
    UseHex(HexOf({{0x7B, {0xAA}}, {0x80, {0xBB}}}));
    EXPECT_EQ(CBurnFileMaker::eBurnMade, Make(CBurnFileMaker::eMakeRangeBoxes));
    ASSERT_EQ(2u, session->m_Boxes.size());
    EXPECT_NE(std::string::npos, session->m_Boxes[0].find("0x7B-0x82")) << session->m_Boxes[0];
    ASSERT_TRUE(HaveProgram("/usr/bin/srec_cat")) << "srec_cat is missing (Debian package srecord)";
    EXPECT_EQ(std::string(5, '\x32') + "\xBB", DataImage(0x4004).substr(0x7B, 6));

    // Program data in the option area (inside the flash on this chip) is a note in the chip notes'
    // warning, not a failure.
    NewSession("OZ51F40");
    UseHex(HexOf({{0x7FF9, {1}}}));
    EXPECT_EQ(CBurnFileMaker::eBurnMade, Make(0));
    std::string note;
    session->GetText("CFGWDataOverlap", note);
    EXPECT_EQ(platform::FormatChecked(note, "%04X", 0x7FF8), session->m_Notes.m_strWarning);
    session->m_Settings.UseLanguageXml = 0;
    EXPECT_EQ(CBurnFileMaker::eBurnMade, Make(0));
    EXPECT_EQ("Note : CFGW data overlap in 7FF8!! \n", session->m_Notes.m_strWarning);
    EXPECT_NE(std::string::npos, Output().find("Note : CFGW data overlap in 7FF8!!  (0 0) \n"));
}

TEST_F(Maker, IapAreaAndOnChipCrc16Bytes)
{
    NewSession("OZ51F40");  // IAP option byte 3 of the options at 0x7FF8; CRC16 at 0x7FFC/0x7FFD
    CIcInfo& chip = session->m_Chip;
    chip.SYSCFG[3] = (chip.SYSCFG[3] & 0xF0) | 1;  // IAP size 1024 by the chip's table
    UseHex(HexOf({{0x7C00, {1}}}));
    EXPECT_EQ(CBurnFileMaker::eBurnIapOverlap, Make(0));
    ASSERT_EQ(1u, session->m_Boxes.size());
    EXPECT_NE(std::string::npos, session->m_Boxes[0].find("0x7C00")) << session->m_Boxes[0];
    UseHex(HexOf({{0x7BFF, {1}}}));
    EXPECT_EQ(CBurnFileMaker::eBurnMade, Make(0));

    chip.SYSCFG[3] &= 0xF0;
    session->m_bCrc16Allowed = session->m_bCrc16Option = 1;
    UseHex(HexOf({{0x7FFD, {1}}}));
    EXPECT_EQ(CBurnFileMaker::eBurnCrc16Used, Make(0));
    ASSERT_EQ(1u, session->m_Boxes.size());
    EXPECT_NE(std::string::npos, session->m_Boxes[0].find("0x7FFC and 0x7FFD")) << session->m_Boxes[0];
}

TEST_F(Maker, OnChipCrc16InTheImageOrInTheInformationBlock)
{
    NewSession("OZ51F40");  // Write2InfoRom 0: the CRC16 goes into the image
    session->m_bCrc16Allowed = session->m_bCrc16Option = 1;
    UseHex(ReadFile(kSort));
    ASSERT_EQ(CBurnFileMaker::eBurnMade, Make(0));
    const CIcInfo& chip = session->m_Chip;
    const OnChipCrc16Record& r = chip.OnChipCRC16;
    ASSERT_TRUE(HaveProgram("/usr/bin/srec_cat")) << "srec_cat is missing (Debian package srecord)";
    const std::string image = DataImage(0x8000);
    ASSERT_EQ(0x8000u, image.size());
    const BYTE* p = reinterpret_cast<const BYTE*>(image.data());
    const WORD crc = r.bOnChipCrc16
        ? Crc16Modbus(p + r.unCRC16StartAddr, static_cast<int>(r.unCRC16LoAddr - r.unCRC16StartAddr))
        : Crc16Modbus(p, 0x8000 - 256);
    EXPECT_EQ(crc & 0xFF, p[r.unCRC16LoAddr]);
    EXPECT_EQ(crc >> 8, p[r.HiAddr]);
    EXPECT_EQ(crc & 0xFF, session->m_BurnFileMaker.m_byCrc16Low);
    // Outside make mode the download writes the burn image: the HEX reader's image holds it.
    EXPECT_EQ(0, std::memcmp(session->m_HexReader.GetImage(), p, 0x8000));

    NewSession("OZ51F60");  // Write2InfoRom 1: the CRC16 of the code up to E goes into bytes 12 and 13
    session->m_bCrc16Allowed = session->m_bCrc16Option = 1;
    UseHex(ReadFile(kSort));
    ASSERT_EQ(CBurnFileMaker::eBurnMade, Make(0));
    const BurnFileParts parts = SplitBurnFile(ReadFile(base + ".ozmi"), DataRecords());
    ASSERT_EQ(8u, parts.info.size());  // INFO_SIZE of this chip
    EXPECT_EQ(std::string(2, '\0'), DataImage(0x2000).substr(0x1FFC, 2)) << "nothing placed in the image";
}

TEST_F(Maker, EmptyChipFile)
{
    NewSession("OZ51F40");
    session->m_bCrc16Allowed = session->m_bCrc16Option = 1;
    std::filesystem::remove(base + ".hex");
    ASSERT_EQ(CBurnFileMaker::eBurnMade, Make(CBurnFileMaker::eMakeEmptyChip | CBurnFileMaker::eMakeRangeBoxes));
    EXPECT_TRUE(session->m_Boxes.empty());
    ASSERT_TRUE(HaveProgram("/usr/bin/srec_cat")) << "srec_cat is missing (Debian package srecord)";
    std::string image = DataImage(0x8000);
    ASSERT_EQ(0x8000u, image.size());
    const CIcInfo& chip = session->m_Chip;
    EXPECT_EQ(std::string(5, '\x32'), image.substr(0x7B, 5));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(HexOption(i), static_cast<BYTE>(image[0x7FF8 + i]));
    EXPECT_NE(std::string(2, '\0'), image.substr(chip.OnChipCRC16.unCRC16LoAddr, 2));
    image.replace(0x7B, 5, std::string(5, '\0'));
    image.replace(0x7FF8, 6, std::string(6, '\0'));
    EXPECT_EQ(std::string(0x8000, '\0'), image) << "nothing else";
}

TEST_F(Maker, ResultTextAndBoxAndASecondMake)
{
    CIcInfo& chip = session->m_Chip;
    // An LVR choice other than the ICE option bytes' one adds the chip's LVR warning.
    chip.SYSCFG[1] ^= 0x03;
    UseHex(HexOf({{0x100, {1, 2}}}));
    ASSERT_EQ(CBurnFileMaker::eBurnMade, Make(CBurnFileMaker::eMakeShowResult));
    const std::string& text = session->m_BurnFileMaker.m_strResult;
    std::string lvr;
    session->GetText("LVRWarning00010", lvr);
    ASSERT_FALSE(lvr.empty());
    EXPECT_EQ(0u, text.rfind("IC: OZ51F20\n\n" + lvr + "\n\n", 0)) << text;
    EXPECT_EQ((std::vector<std::string>{text}), session->m_Boxes);

    // A second make replaces the file.
    const std::string first = ReadFile(base + ".ozmi");
    UseHex(HexOf({{0x100, {3, 4}}}));
    ASSERT_EQ(CBurnFileMaker::eBurnMade, Make(0));
    EXPECT_NE(first, ReadFile(base + ".ozmi"));
    EXPECT_EQ(0u, ReadFile(base + ".ozmi").find(":10000000"));
}

TEST_F(Maker, TheUncalledReaderTakesTheFlashRecordsAndTwoMore)
{
    NewSession("OZ51F40");  // options inside the flash, 32 information bytes: two records after the flash
    UseHex(HexOf({{0x100, {1, 2, 3}}, {0x7FF7, {0x9C}}}));
    ASSERT_EQ(CBurnFileMaker::eBurnMade, Make(0));
    CBurnFileMaker& maker = session->m_BurnFileMaker;
    ASSERT_TRUE(maker.ReadBurnData((base + ".ozmi").c_str()));
    ASSERT_TRUE(HaveProgram("/usr/bin/srec_cat")) << "srec_cat is missing (Debian package srecord)";
    const std::string image = DataImage(0x8000);
    ASSERT_EQ(0x8000u, image.size());
    const BurnFileParts parts = SplitBurnFile(ReadFile(base + ".ozmi"), DataRecords());
    ASSERT_EQ(0x8020u, maker.m_BurnData.size());
    EXPECT_EQ(image, std::string(maker.m_BurnData.begin(), maker.m_BurnData.begin() + 0x8000));
    EXPECT_EQ(parts.info, std::vector<BYTE>(maker.m_BurnData.begin() + 0x8000, maker.m_BurnData.end()));
    EXPECT_EQ(static_cast<BYTE>(image[0x7FFF]) >> 7, maker.m_byTopBit);

    // A missing file, a file cut short, and lines that are not 16-byte records (the option bytes of
    // OZ51F20 follow its flash in a short record).
    EXPECT_FALSE(maker.ReadBurnData(Tmp("missing.ozmi").c_str()));
    const std::string whole = ReadFile(base + ".ozmi");
    WriteFile(Tmp("cut.ozmi"), whole.substr(0, 45 * 0x801 + 44));
    EXPECT_FALSE(maker.ReadBurnData(Tmp("cut.ozmi").c_str()));
    WriteFile(Tmp("lf.ozmi"), ":10000000000102030405060708090A0B0C0D0E0F78\n");
    EXPECT_FALSE(maker.ReadBurnData(Tmp("lf.ozmi").c_str()));
    NewSession("OZ51F20");
    UseHex(HexOf({{0x100, {1}}}));
    ASSERT_EQ(CBurnFileMaker::eBurnMade, Make(0));
    EXPECT_FALSE(session->m_BurnFileMaker.ReadBurnData((base + ".ozmi").c_str()));
}

TEST_F(Maker, CodeUpToTheLastFlashByteFitsTheSizeCheck)
{
    UseHex(HexOf({{0x3FFF, {1}}}));  // the last byte of the 16 KB flash
    EXPECT_EQ(CBurnFileMaker::eBurnMade, Make(0));
    EXPECT_EQ(0x4000u, session->m_BurnFileMaker.m_unCodeSize);
}

}  // namespace
