// The ICE firmware update: the firmware file (checked against srec_cat's reading of it) and the
// update of simulated boards that started in update mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "RunTool.h"
#include "ice/COZ4710ICE_Control.h"
#include "ice/FirmwareImage.h"
#include "ice/IceTestSupport.h"
#include "ice/transport/SimSocketTransport.h"
#include "platform/TempFolder.h"
#include "platform/TextFile.h"
#include "platform/ui/UiScript.h"

namespace {

// The firmware file in the driver folder. Every test here compares against it or against images
// cut from it.
const std::string kFirmwareFile = std::string(HX_DRIVER_DIR) + "/PomraFW.bin";

std::string ReadAll(const std::string& path)
{
    std::string text;
    platform::ReadFileBytes(path, text);
    return text;
}

// Copies exactly FW_IMAGE_SIZE bytes, so images before and after a Load, or from two loads,
// compare as vectors.
std::vector<BYTE> Image(const CFirmwareImage& fw) { return std::vector<BYTE>(fw.Data(), fw.Data() + FW_IMAGE_SIZE); }

}  // namespace

TEST(FirmwareImageTest, ReadsTheFileAsSrecCatDoes)
{
    platform::ScopedTempFolder dir("hxfw");
    const std::string bin = dir / "image.bin";
    ASSERT_TRUE(testtool::NeedTool("srec_cat"));
    // srec_cat converts the Intel HEX to raw binary with each 2-byte pair swapped. The result is
    // the oracle that Load must match byte for byte.
    ASSERT_EQ(testtool::RunTool({"srec_cat", kFirmwareFile, "-intel", "-byte-swap", "2", "-o", bin, "-binary"}), 0);
    const std::string oracle = ReadAll(bin);
    ASSERT_EQ(oracle.size(), FW_IMAGE_SIZE);
    CFirmwareImage fw;
    std::string error;
    ASSERT_EQ(fw.Load(kFirmwareFile, error), CFirmwareImage::Result::Loaded) << error;
    EXPECT_TRUE(
        std::equal(oracle.begin(), oracle.end(), fw.Data(), [](char a, BYTE b) { return static_cast<BYTE>(a) == b; }));
    // The version read from the loaded image is the 3.c0 that the update tests treat as the file's
    // version.
    EXPECT_EQ(fw.Major(), 3);
    EXPECT_EQ(fw.Minor(), 0xC0);
}

TEST(FirmwareImageTest, EquivalentFormsAgreeAndDamagedFilesAreRefused)
{
    platform::ScopedTempFolder dir("hxfw");
    const std::string good = ReadAll(kFirmwareFile);
    CFirmwareImage reference;
    std::string error;
    ASSERT_EQ(reference.Load(kFirmwareFile, error), CFirmwareImage::Result::Loaded);

    std::string lower = good;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string lf = good;
    lf.erase(std::remove(lf.begin(), lf.end(), '\r'), lf.end());
    // Cutting the last 13 characters removes the end record together with its line end. The file
    // must still load the same.
    std::string noEnd = good.substr(0, good.size() - 13);
    std::string badSum = good;
    // Toggling between '0' and '1' guarantees the character changes, whatever it was.
    badSum[15] = badSum[15] == '0' ? '1' : '0';  // first record's checksum
    std::string nonHex = good;
    nonHex[10] = 'G';
    std::string extended = ":020000040000FA\r\n" + good;
    // Cuts on whole 17-character lines, as the gap case also assumes, keeping 8000 of them.
    std::string shortFile = good.substr(0, 17 * 8000);
    std::string trailing = good + ":0200000000FFFF\r\n";
    std::string gap = good;
    // Deletes the sixth line whole, leaving a hole in the addresses.
    gap.erase(17 * 5, 17);

    struct Case {
        const char* name;
        const std::string& text;
        CFirmwareImage::Result result;
    } cases[] = {
        {"lower case", lower, CFirmwareImage::Result::Loaded},
        {"LF line ends", lf, CFirmwareImage::Result::Loaded},
        {"no end record", noEnd, CFirmwareImage::Result::Loaded},
        {"bad checksum", badSum, CFirmwareImage::Result::Invalid},
        {"non-hex digit", nonHex, CFirmwareImage::Result::Invalid},
        {"extended address first", extended, CFirmwareImage::Result::Invalid},
        {"short file", shortFile, CFirmwareImage::Result::Invalid},
        {"text after the end", trailing, CFirmwareImage::Result::Invalid},
        {"missing record", gap, CFirmwareImage::Result::Invalid},
    };
    for (const Case& c : cases) {
        const std::string path = dir / "fw.hex";
        ASSERT_TRUE(platform::WriteFileBytes(path, c.text));
        CFirmwareImage fw;
        // A snapshot of a freshly built image, so a refused Load can be shown to leave the buffer
        // untouched.
        std::vector<BYTE> before = Image(fw);
        EXPECT_EQ(fw.Load(path, error), c.result) << c.name;
        if (c.result == CFirmwareImage::Result::Loaded)
            EXPECT_EQ(Image(fw), Image(reference)) << c.name;
        else
            EXPECT_EQ(Image(fw), before) << c.name;
    }
    CFirmwareImage fw;
    // A folder and a missing file both give CannotOpen, distinct from Invalid content.
    EXPECT_EQ(fw.Load(dir.Path(), error), CFirmwareImage::Result::CannotOpen);
    EXPECT_EQ(fw.Load(dir / "missing.hex", error), CFirmwareImage::Result::CannotOpen);
}

namespace {

class FirmwareUpdateTest : public ::testing::Test {
protected:
    void StartBoards(size_t n)
    {
        // Each board starts in update mode, the only kind UpdateICEFirmware goes on to visit.
        m_pBoards = std::make_unique<CSimBoards>(std::vector<std::string>(n, "update_mode = 1\n"));
        ASSERT_TRUE(m_pBoards->Ready());
        // Routes the ICE library through sockets to the simulated boards. TearDown clears the
        // transport again, so later tests cannot reach these boards.
        IceLibSetTransport(std::make_shared<CSimSocketTransport>(ParseSimBoardList(m_pBoards->BoardList().c_str())));
        platform::ui::ClearScript();
        platform::ui::ClearJournal();
        ASSERT_EQ(m_Reference.Load(kFirmwareFile, m_strError), CFirmwareImage::Result::Loaded);
    }
    void TearDown() override { IceLibSetTransport(nullptr); }
    std::vector<BYTE> BoardImage(size_t i) const
    {
        bool ok = false;
        const std::string s = m_pBoards->Ctl(i, "dump fw 0 16384", &ok);
        EXPECT_TRUE(ok);
        return std::vector<BYTE>(s.begin(), s.end());
    }
    std::string Counter(size_t i, const char* command) const
    {
        const std::string text = m_pBoards->Ctl(i, "counters");
        const size_t at = text.find(command);
        // Returns the counter line starting at the command's name, or empty when the board never
        // saw that command. When the last line has no newline, npos minus the offset still takes
        // the rest of the text.
        return at == std::string::npos ? "" : text.substr(at, text.find('\n', at) - at);
    }
    // The journal's message boxes, each "CAPTION" "TEXT" -> ANSWER.
    static std::vector<std::string> Boxes() { return BoxLines(); }

    std::unique_ptr<CSimBoards> m_pBoards;
    CTestSession m_Session;
    COZ4710ICE_Control m_Ice;
    CFirmwareImage m_Reference;
    std::string m_strError;
};

}  // namespace

TEST_F(FirmwareUpdateTest, WritesOlderBoardsAndLeavesUpToDateOnes)
{
    StartBoards(3);
    // First run: every board (3.b9) is older than the file (3.c0): three questions, three writes.
    EXPECT_TRUE(m_Ice.UpdateICEFirmware(kFirmwareFile, "Pomra"));
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(BoardImage(i), Image(m_Reference)) << i;
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_NE(boxes[0].find("\"Pomra Firmware Update\" \"ICE board firmware version: 3.b9"), std::string::npos)
        << boxes[0];
    EXPECT_NE(boxes[0].find("\" [ok cancel] -> 1"), std::string::npos) << boxes[0];  // the question
    EXPECT_NE(boxes[3].find("updated successfully.\" [ok] -> 1"), std::string::npos) << boxes[3];
    // The device handle is back to null once the run ends.
    EXPECT_EQ(g_hDev.load(), nullptr);

    // Second run: board 1 has the file's version but one byte differs; board 2 reports a newer minor.
    platform::ui::ClearJournal();
    // Pokes byte 100 to a value it cannot already hold. The version still matches, but the content
    // no longer does.
    m_pBoards->Ctl(1, "poke fw 100 " + std::string(m_Reference.Data()[100] == 0 ? "01" : "00"));
    m_pBoards->Ctl(2, "poke fw 0x201D c1");
    EXPECT_TRUE(m_Ice.UpdateICEFirmware(kFirmwareFile, "Pomra"));
    boxes = Boxes();
    // Board 0: question, up to date. Boards 1 and 2: question, the compare finds a difference (and
    // says so), written. Then the success.
    ASSERT_EQ(boxes.size(), 7u);
    EXPECT_NE(boxes[1].find("already the latest"), std::string::npos);
    EXPECT_NE(boxes[3].find("does not match"), std::string::npos);
    EXPECT_NE(boxes[4].find("version: 3.c1"), std::string::npos);
    EXPECT_NE(boxes[6].find("updated successfully"), std::string::npos);
    // Both boards whose content differed now hold the reference image, including board 2 that
    // reported the newer minor.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(BoardImage(i), Image(m_Reference)) << i;
}

TEST_F(FirmwareUpdateTest, CancelEndsTheLoopAndDamagedFilesTouchNoBoard)
{
    StartBoards(3);
    // OK writes board 0. Cancel on board 1's question ends the loop, so board 2 is never reached.
    ASSERT_TRUE(platform::ui::SetScript("box ok; box cancel"));
    EXPECT_TRUE(m_Ice.UpdateICEFirmware(kFirmwareFile, ""));
    EXPECT_EQ(BoardImage(0), Image(m_Reference));
    EXPECT_NE(BoardImage(1), Image(m_Reference));
    EXPECT_EQ(Counter(2, "W0="), "");  // the third board was never written
    // Even after a cancel the run returns true and ends with the success box.
    EXPECT_NE(Boxes().back().find("updated successfully"), std::string::npos);

    platform::ScopedTempFolder dir("hxfw");
    std::string text;
    ASSERT_TRUE(platform::ReadFileBytes(kFirmwareFile, text));
    // A 1700-byte cut is refused as damaged before any board is touched.
    ASSERT_TRUE(platform::WriteFileBytes(dir / "short.hex", text.substr(0, 1700)));
    const std::vector<BYTE> before = BoardImage(1);
    platform::ui::ClearJournal();
    EXPECT_FALSE(m_Ice.UpdateICEFirmware(dir / "short.hex", ""));
    // A folder path cannot be opened, which gives the second box.
    EXPECT_FALSE(m_Ice.UpdateICEFirmware(dir.Path(), ""));
    EXPECT_EQ(BoardImage(1), before);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find("damaged"), std::string::npos);
    EXPECT_NE(boxes[1].find("Fail to open file."), std::string::npos);
}

TEST_F(FirmwareUpdateTest, NoBoardInUpdateModeAndTheTwelveBoardLimit)
{
    // Thirteen boards are all started in update mode.
    StartBoards(13);
    EXPECT_TRUE(m_Ice.UpdateICEFirmware(kFirmwareFile, ""));
    // Board index 11, the twelfth, was written, while index 12 received neither W0 nor W1.
    EXPECT_NE(Counter(11, "W0="), "");
    EXPECT_EQ(Counter(12, "W0="), "");  // the thirteenth board is never visited
    EXPECT_EQ(Counter(12, "W1="), "");
    for (size_t i = 0; i < 13; ++i)
        m_pBoards->Ctl(i, "replug normal");
    platform::ui::ClearJournal();
    EXPECT_FALSE(m_Ice.UpdateICEFirmware(kFirmwareFile, ""));
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Gamlo Writer is not connected!!"), std::string::npos);
}
