// The writer-mode link on a fake board: header bytes of every command, data phases, the writer
// sub-mode sequences by ROM type, word alignment, unlock and the board's refusals.
#include <functional>
#include <numeric>

#include "ice/FakeHid.h"
#include "ice/IceTestSupport.h"
#include "ice/dormant/HidDevice.h"
#include "ice/dormant/WriterModeLink.h"
#include "platform/ui/UiScript.h"

namespace {

using ByteVec = std::vector<BYTE>;

// Opens the fake HID board before each test; m_fake records every exchange as an 8-byte header,
// the payload sent and the number of reports read.
class WriterModeLinkTest : public HidBoardTest {
protected:
    void SetUp() override
    {
        HidBoardTest::SetUp();
        OpenBoard();
    }
    // Clears the recorded exchanges, the queued input and the UI journal, so each case sees only
    // its own traffic and message boxes.
    void Reset()
    {
        m_fake.exchanges.clear();
        m_fake.dataIn.clear();
        platform::ui::ClearJournal();
    }
    // The 8-byte header of exchange i; at() makes an index past the end throw rather than read a
    // missing entry.
    ByteVec Header(size_t i) const
    {
        return ByteVec(m_fake.exchanges.at(i).header.begin(), m_fake.exchanges.at(i).header.end());
    }

    CWriterModeLink m_Link;
};

// True when any line of the message-box journal contains the text.
bool HasBox(const char* pszText)
{
    for (const auto& line : BoxLines())
        if (line.find(pszText) != std::string::npos)
            return true;
    return false;
}

}  // namespace

TEST_F(WriterModeLinkTest, HeadersAndDataPhasesOfEveryCommand)
{
    static BYTE abData[0x4000];
    // BYTE values wrap, so the pattern repeats 0 to 255 every 256 bytes.
    std::iota(abData, abData + sizeof abData, 0);
    static BYTE abBuf[0x4000];
    const BYTE abThree[3] = {1, 2, 3};
    struct Case {
        const char* pszName;
        std::function<BOOL(CWriterModeLink&)> fn;
        ByteVec header;  // bytes 2..7
        size_t nOut;     // payload bytes written after the header (whole reports)
        int nReads;      // reports read after the header
    };
    // Byte 7 of each header is the command code. For code write, IRAM and ICE-mode reads, the
    // length is split into whole 64-byte blocks and a remainder in bytes 5 and 6. A code write of
    // 100 is 1×64+36, giving 1 and 0x24 and two reports of payload, and 300 is 4×64+44, giving 4,
    // 0x2C and five reads. In the ICE type cases, each of the last five arguments sets its own bit
    // of byte 4 when nonzero, lowest first: (0,2,0,1,0) gives 0x0A.
    const std::vector<Case> cases = {
        {"ROM pages", [&](auto& l) { return l.WriterRomPageWrite(3, 2, abData); }, {3, 2, 0, 0, 0, 0x00}, 512, 0},
        {"ROM bytes",
         [&](auto& l) { return l.WriterRomPageWriteBytes(5, 0x123, abData); },
         {0, 5, 1, 0x23, 0, 0x00},
         320,
         0},
        {"16 KB ROM", [&](auto& l) { return l.WriterRomWrite16K(abData); }, {0, 0, 0, 0, 0, 0x00}, 16384, 0},
        {"writer mode", [](auto& l) { return l.EnterWriterModeUnchecked(); }, {0, 0, 0, 0, 0, 0x01}, 0, 0},
        {"ICE mode", [](auto& l) { return l.WriterEnterICEMode(); }, {0, 0, 0, 0, 0, 0x02}, 0, 0},
        {"set break", [](auto& l) { return l.WriterSetHWBreak(); }, {0, 0, 0, 0, 0, 0x03}, 0, 0},
        {"break return",
         [&](auto& l) { return l.WriterSetBreakReturn(0x1234, abData); },
         {0x12, 0x34, 0, 0, 0, 0x04},
         64,
         0},
        {"chip reset", [](auto& l) { return l.WriterChipReset(); }, {0, 0, 0, 0, 0, 0x05}, 0, 0},
        {"code write",
         [&](auto& l) { return l.WriteWriterCode(abData, 0x1234, 100, 0x4000, 99); },
         {0x12, 0x34, 0, 1, 0x24, 0x06},
         128,
         0},
        {"clear break", [](auto& l) { return l.WriterClearHWBreak(); }, {0, 0, 0, 0, 0, 0x07}, 0, 0},
        {"breakpoint byte",
         [](auto& l) { return l.WriterSetClrBP(0x1234, 0xA5); },
         {0x12, 0x34, 0xA5, 0, 0, 0x08},
         0,
         0},
        {"retro code", [](auto& l) { return l.WriterSetRetroCode(0x5A); }, {0, 0, 0x5A, 0, 0, 0x09}, 0, 0},
        {"IRAM write", [&](auto& l) { return l.WriterWriteIRAM(abData, 0x30, 70); }, {0, 0x30, 0, 1, 6, 0x0A}, 128, 0},
        {"XRAM write",
         [&](auto& l) { return l.WriterWriteXRAM(abData, 0x1234, 10); },
         {0x12, 0x34, 0, 0, 10, 0x0B},
         64,
         0},
        {"reset no break", [](auto& l) { return l.WriterResetNoBreak(); }, {0, 0, 0, 0, 0, 0x0D}, 0, 0},
        {"NVR", [](auto& l) { return l.WriterSetNVR(1); }, {1, 0, 0, 0, 0, 0x0E}, 0, 0},
        {"ICE type, all flags",
         [](auto& l) { return l.WriterSetICEType(14, 5, 1, 1, 1, 1, 1); },
         {14, 5, 0x1F, 0, 0, 0x0F},
         0,
         0},
        {"ICE type, IIC and delay mode",
         [](auto& l) { return l.WriterSetICEType(3, 40, 0, 2, 0, 1, 0); },
         {3, 40, 0x0A, 0, 0, 0x0F},
         0,
         0},
        {"code 0x10", [](auto& l) { return l.WriterPlainCommand(0x10); }, {0, 0, 0, 0, 0, 0x10}, 0, 0},
        {"SFR write", [](auto& l) { return l.WriterWriteSFR(0x90, 0x55); }, {0x90, 0x55, 0, 0, 0, 0x14}, 0, 0},
        {"code 0x15", [&](auto& l) { return l.WriterCommand15(0x0100, abData); }, {1, 0, 0, 0, 0, 0x15}, 64, 0},
        {"ROM page read", [&](auto& l) { return l.WriterRomPageRead(2, 1, abBuf); }, {2, 1, 0, 0, 0, 0x80}, 0, 4},
        {"read PC", [&](auto& l) { return l.WriterReadPC(abBuf); }, {0, 0, 0, 0, 0, 0x81}, 0, 1},
        {"read SFRs", [&](auto& l) { return l.WriterReadAllSFR(abBuf); }, {0, 0, 0, 0, 0, 0x82}, 0, 2},
        {"error code", [](auto& l) { return l.GetWriterErrCode() == 0; }, {0, 0, 0, 0, 0, 0x83}, 0, 1},
        {"control status", [](auto& l) { return l.GetWriterCtrlStatus() == 0; }, {0, 0, 0, 0, 0, 0x84}, 0, 1},
        {"version",
         [](auto& l) {
             // The version case needs a string to read into; only its header and single report
             // read are checked.
             std::string s;
             return l.ReadWriterVersion(s);
         },
         {ICE_VERSION_ECHO[0], ICE_VERSION_ECHO[1], 0, 0, 0, 0x84},
         0,
         1},
        {"IRAM read", [&](auto& l) { return l.WriterReadIRAM(abBuf, 0x10, 65); }, {0, 0x10, 0, 1, 1, 0x85}, 0, 2},
        {"XRAM read", [&](auto& l) { return l.WriterReadXRAM(abBuf, 0xF000, 64); }, {0xF0, 0, 0, 1, 0, 0x87}, 0, 1},
        {"code in ICE mode",
         [&](auto& l) { return l.WriterReadCodeICE(abBuf, 0x0100, 300); },
         {1, 0, 0, 4, 0x2C, 0x88},
         0,
         5},
        {"code 0x89", [&](auto& l) { return l.WriterCommand89(0x0102, 7, 70, abBuf); }, {1, 2, 0, 7, 6, 0x89}, 0, 1},
        {"block write",
         [&](auto& l) { return l.WriterBlockWrite(0x1234, 0x100, abData); },
         {0, 0x12, 0x34, 1, 0, 0xE0},
         256,
         0},
        {"block read",
         [&](auto& l) { return l.WriterBlockRead(0x1234, 0x100, abBuf); },
         {0, 0x12, 0x34, 1, 0, 0xE1},
         0,
         4},
        {"words E3",
         [](auto& l) { return l.WriterWordsCommand(0xE3, 0x1111, 0x2222); },
         {0, 0x11, 0x11, 0x22, 0x22, 0xE3},
         0,
         0},
        {"code E5", [](auto& l) { return l.WriterPlainCommand(0xE5); }, {0, 0, 0, 0, 0, 0xE5}, 0, 0},
        {"block in E6", [&](auto& l) { return l.WriterBlockInCommand(0xE6, abBuf); }, {0, 0, 0, 0, 0, 0xE6}, 0, 1},
        {"block read at",
         [&](auto& l) { return l.WriterBlockReadAt(0x1234, 0x40, abBuf); },
         {0x12, 0x34, 0, 0x40, 0, 0xF3},
         0,
         1},
        {"block write at",
         [&](auto& l) { return l.WriterBlockWriteAt(0x1234, 0x41, abData); },
         {0x12, 0x34, 0, 0x41, 0, 0xF4},
         128,
         0},
        {"code F7", [&](auto& l) { return l.WriterCommandF7(9, abThree); }, {9, 1, 2, 3, 0, 0xF7}, 0, 0},
        {"code FF", [](auto& l) { return l.WriterPlainCommand(0xFF); }, {0, 0, 0, 0, 0, 0xFF}, 0, 0},
    };
    // Each case must produce exactly one exchange: 'P','M' followed by its six header bytes, the
    // whole-report payload and the expected number of report reads.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        Reset();
        // An ASSERT ends the test at the first failing case, and SCOPED_TRACE names that case.
        ASSERT_TRUE(c.fn(m_Link));
        ASSERT_EQ(m_fake.exchanges.size(), 1u);
        ByteVec expect = {'P', 'M'};
        expect.insert(expect.end(), c.header.begin(), c.header.end());
        EXPECT_EQ(Header(0), expect);
        EXPECT_EQ(m_fake.exchanges[0].out.size(), c.nOut);
        EXPECT_EQ(m_fake.exchanges[0].nReadReports, c.nReads);
    }
    // Codes outside each generic command's set send nothing.
    Reset();
    EXPECT_FALSE(m_Link.WriterPlainCommand(0x11));
    EXPECT_FALSE(m_Link.WriterWordsCommand(0xE5, 1, 2));
    EXPECT_FALSE(m_Link.WriterBlockInCommand(0x83, abBuf));
    EXPECT_FALSE(m_Link.WriterBlockWrite(0, 4, nullptr));
    EXPECT_TRUE(m_fake.exchanges.empty());
}

TEST_F(WriterModeLinkTest, CodeWritesPadWithOnesAndReadsCopyOnlyTheLength)
{
    const BYTE abData[3] = {0xA1, 0xA2, 0xA3};
    // Three bytes fill one 64-byte report, and the rest is 0xFF: 61 bytes from index 3 on.
    ASSERT_TRUE(m_Link.WriteWriterCode(abData, 0x0200, 3, 0x4000, 99));
    const auto& out = m_fake.exchanges.back().out;
    ASSERT_EQ(out.size(), 64u);
    EXPECT_EQ(ByteVec(out.begin(), out.begin() + 4), (ByteVec{0xA1, 0xA2, 0xA3, 0xFF}));
    EXPECT_EQ(std::count(out.begin() + 3, out.end(), 0xFF), 61);

    Reset();
    // Only the 0x86 code read gets an answer, 128 bytes counting up from 0x10; the 70-byte read
    // keeps the first 70, and buf[70] keeps its 0xEE fill.
    m_fake.fnReply = [](const std::array<BYTE, 8>& h) {
        ByteVec reply;
        if (h[7] == 0x86) {
            reply.resize(128);
            std::iota(reply.begin(), reply.end(), 0x10);
        }
        return reply;
    };
    ByteVec buf(71, 0xEE);
    ASSERT_TRUE(m_Link.ReadWriterCode(buf.data(), 0x0300, 70, 99));
    EXPECT_EQ(buf[0], 0x10);
    EXPECT_EQ(buf[69], 0x10 + 69);
    EXPECT_EQ(buf[70], 0xEE);
    // 70 bytes are one 64-byte block and 6 more, at address 0x0300 with the high byte in byte 2.
    EXPECT_EQ(Header(m_fake.exchanges.size() - 1), (ByteVec{'P', 'M', 0x03, 0x00, 0, 1, 6, 0x86}));

    // The whole code space is the longest transfer.
    ByteVec big(0x10001);
    // 0x10001 is one byte past 64 KB, and it is refused in both directions.
    EXPECT_FALSE(m_Link.WriteWriterCode(big.data(), 0, 0x10001, 0x10000, 99));
    EXPECT_FALSE(m_Link.ReadWriterCode(big.data(), 0, 0x10001, 99));
}

TEST_F(WriterModeLinkTest, WriterSubModesByRomTypeAndArea)
{
    const BYTE abData[4] = {1, 2, 3, 4};
    BYTE abBuf[4];
    // Each string is the expected trail of code/byte-2 pairs for one of four transfers: write main
    // area, write NVR area, read main area, read NVR area.
    struct Case {
        UINT unType;
        const char* pszWriteMain;
        const char* pszWriteNvr;
        const char* pszReadMain;
        const char* pszReadNvr;
    };
    // For types 3, 12 and 14 the NVR area adds a 0e/01 step and raises the control value by 0x10
    // (01/00 to 01/10 on write, 01/08 to 01/18 on read); type 29 writes with no control step at
    // all.
    const std::vector<Case> cases = {
        {0, "01/00 06/00", "0e/01 01/10 06/00", "01/00 86/00", "01/00 0e/01 86/00"},
        {1, "01/0a 11/00 06/00", "0e/01 01/1a 11/00 06/00", "01/00 86/00", "01/10 0e/01 86/00"},
        {2, "01/60 01/0a 06/00", "01/70 01/0a 06/00", "01/00 01/40 86/00", "01/00 01/50 86/00"},
        {6, "01/08 06/00", "01/18 06/00", "01/08 86/00", "01/18 86/00"},
        {3, "01/00 06/00", "0e/01 01/10 06/00", "01/08 86/00", "0e/01 01/18 86/00"},
        {12, "01/00 06/00", "0e/01 01/10 06/00", "01/08 86/00", "0e/01 01/18 86/00"},
        {14, "01/00 06/00", "0e/01 01/10 06/00", "01/08 86/00", "0e/01 01/18 86/00"},
        {29, "06/00", "06/00", "01/08 86/00", "0e/01 01/18 86/00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unType);
        const char* apszExpect[4] = {c.pszWriteMain, c.pszWriteNvr, c.pszReadMain, c.pszReadNvr};
        for (int k = 0; k < 4; ++k) {
            Reset();
            // The low bit of k picks the NVR area, and k below 2 picks a write, which matches the
            // order of apszExpect.
            g_nWriterNvrFlag = k & 1;
            ASSERT_TRUE(k < 2 ? m_Link.WriteWriterCode(abData, 0x0010, 4, 0x800, c.unType)
                              : m_Link.ReadWriterCode(abBuf, 0x0010, 4, c.unType));
            EXPECT_EQ(m_fake.HeaderTrail(), apszExpect[k]) << k;
        }
    }
    // A memory write takes the control value where the ROM type has no table of its own.
    const struct {
        UINT unType;
        int nNvr;
        const char* pszTrail;
    } memory[] = {{3, 0, "01/21 06/00 83/00"},
                  {3, 1, "0e/01 01/31 06/00 83/00"},
                  {1, 0, "01/0a 11/00 06/00 83/00"},
                  {6, 1, "01/18 06/00 83/00"},
                  {40, 0, "01/21 06/00 83/00"}};
    // The given 0x21 shows for types 3 and 40 and becomes 0x31 with NVR, while types 1 and 6 keep
    // the control values of their code writes.
    for (const auto& m : memory) {
        Reset();
        g_nWriterNvrFlag = m.nNvr;
        ASSERT_TRUE(m_Link.WriteWriterMemory(abData, 0x0010, 4, 0x800, m.unType, 0x21));
        std::string trail;
        // Builds the trail by hand and skips every 0x83 error-code read except a final one, so the
        // polling before it does not change the expected string.
        for (const auto& ex : m_fake.exchanges)
            if (ex.header[7] != 0x83 || &ex == &m_fake.exchanges.back()) {
                char sz[8];
                std::snprintf(sz, sizeof sz, "%02x/%02x", ex.header[7], ex.header[2]);
                trail += (trail.empty() ? "" : " ") + std::string(sz);
            }
        EXPECT_EQ(trail, m.pszTrail) << m.unType << " " << m.nNvr;
    }
}

TEST_F(WriterModeLinkTest, EraseStepsCoverEverySectorOfTheFlash)
{
    const BYTE ab[1] = {0};
    // Each 0x11 header moves byte 2 on by 8, one step per 0x800 bytes of flash: 0x8000 needs 16,
    // 0x10000 needs 32, and 0x900 still needs 2 because a partial sector counts.
    for (const auto& [unFlash, nHeaders] : std::vector<std::pair<UINT, int>>{{0x8000, 16}, {0x10000, 32}, {0x900, 2}}) {
        Reset();
        ASSERT_TRUE(m_Link.WriteWriterCode(ab, 0, 1, unFlash, 1));
        int n = 0;
        for (const auto& ex : m_fake.exchanges)
            if (ex.header[7] == 0x11) {
                EXPECT_EQ(ex.header[2], 8 * n++);
            }
        EXPECT_EQ(n, nHeaders) << unFlash;
    }
}

TEST_F(WriterModeLinkTest, RomType14WritesWholeWordsWithTheChipsOtherByte)
{
    // Answers a 0x86 read at low address byte NN with bytes 0x70+NN and 0x71+NN, so the bytes the
    // link keeps from the chip can be told apart from the caller's.
    m_fake.fnReply = [](const std::array<BYTE, 8>& h) {
        ByteVec reply;
        if (h[7] == 0x86)
            reply = {static_cast<BYTE>(0x70 + h[3]), static_cast<BYTE>(0x71 + h[3])};
        if (!reply.empty())
            reply.resize(64);
        return reply;
    };
    const BYTE three[3] = {0xA1, 0xA2, 0xA3};
    // Three bytes at the odd address 0x0101: the link reads the word at 0x0100, keeps its first
    // byte 0x70 and writes four bytes from 0x0100, ending on a word boundary.
    ASSERT_TRUE(m_Link.WriteWriterMemory(three, 0x0101, 3, 0x8000, 14, 0x21));
    // Entry (with its two status reads), the read of the word before, the write, the busy check.
    ASSERT_EQ(m_fake.exchanges.size(), 6u);
    EXPECT_EQ(Header(3), (ByteVec{'P', 'M', 0x01, 0x00, 0, 0, 2, 0x86}));
    EXPECT_EQ(Header(4), (ByteVec{'P', 'M', 0x01, 0x00, 0, 0, 4, 0x06}));
    EXPECT_EQ(ByteVec(m_fake.exchanges[4].out.begin(), m_fake.exchanges[4].out.begin() + 4),
              (ByteVec{0x70, 0xA1, 0xA2, 0xA3}));

    Reset();
    const BYTE two[2] = {0xB1, 0xB2};
    // Two bytes at 0x0101 straddle two words, so both 0x0100 and 0x0102 are read, and the write
    // carries 0x70 before the data and 0x73 after it.
    ASSERT_TRUE(m_Link.WriteWriterMemory(two, 0x0101, 2, 0x8000, 14, 0x21));
    ASSERT_EQ(m_fake.exchanges.size(), 7u);
    EXPECT_EQ(Header(3), (ByteVec{'P', 'M', 0x01, 0x00, 0, 0, 2, 0x86}));
    EXPECT_EQ(Header(4), (ByteVec{'P', 'M', 0x01, 0x02, 0, 0, 2, 0x86}));
    EXPECT_EQ(Header(5), (ByteVec{'P', 'M', 0x01, 0x00, 0, 0, 4, 0x06}));
    EXPECT_EQ(ByteVec(m_fake.exchanges[5].out.begin(), m_fake.exchanges[5].out.begin() + 4),
              (ByteVec{0x70, 0xB1, 0xB2, 0x73}));

    // Other types write what they were given.
    Reset();
    // Type 3 writes the three bytes at 0x0101 as given, with no read before them.
    ASSERT_TRUE(m_Link.WriteWriterMemory(three, 0x0101, 3, 0x8000, 3, 0x21));
    EXPECT_EQ(Header(3), (ByteVec{'P', 'M', 0x01, 0x01, 0, 0, 3, 0x06}));

    // A busy board fails the write with its message.
    Reset();
    m_fake.byErrCode = 16;
    EXPECT_FALSE(m_Link.WriteWriterMemory(three, 0x0100, 2, 0x8000, 3, 0x21));
    EXPECT_TRUE(HasBox("Waiting BUSY Timeout!!"));
}

TEST_F(WriterModeLinkTest, WriterControlRefusalsEndTheTransfer)
{
    const BYTE ab[2] = {1, 2};
    // Error code 8 stops the code write after its first control exchange, before any data is sent.
    m_fake.byErrCode = 8;
    EXPECT_FALSE(m_Link.WriteWriterCode(ab, 0, 2, 0x4000, 3));
    EXPECT_TRUE(HasBox("Set Control fail!!"));
    EXPECT_EQ(m_fake.HeaderTrail(), "01/00");

    Reset();
    // With 0xFF the failure is reported as entering write mode rather than as the control step,
    // after three exchanges.
    m_fake.byErrCode = 0xFF;
    EXPECT_FALSE(m_Link.SetWriterControl(0x10));
    EXPECT_TRUE(HasBox("Enter write mode fail!!"));
    EXPECT_FALSE(HasBox("Set Control fail!!"));
    EXPECT_EQ(m_fake.exchanges.size(), 3u);

    Reset();
    m_fake.byErrCode = 0;
    EXPECT_TRUE(m_Link.SetWriterControl(0x10));
    EXPECT_TRUE(BoxLines().empty());
}

TEST_F(WriterModeLinkTest, UnlockControlPatternAndRomImageCompare)
{
    // The type 14 unlock ends with a 0x8000-byte fill whose first byte is the given 0x5A and whose
    // last byte is zero; every 06/7f write in the sequence carries 0xFE in byte 3.
    ASSERT_TRUE(m_Link.WriterUnlock(14, 1, 0x5A));
    EXPECT_EQ(m_fake.HeaderTrail(), "01/00 06/00 86/00 06/7f 01/00 06/00");
    const auto& fill = m_fake.exchanges.back();
    ASSERT_EQ(fill.out.size(), 0x8000u);
    EXPECT_EQ(fill.out[0], 0x5A);
    EXPECT_EQ(fill.out[0x7FFF], 0);
    EXPECT_EQ(ByteVec(fill.header.begin() + 2, fill.header.end()), (ByteVec{0, 0, 2, 0, 0, 0x06}));
    for (const auto& ex : m_fake.exchanges)
        if (ex.header[7] == 0x06 && ex.header[2] == 0x7F) {
            EXPECT_EQ(ex.header[3], 0xFE);
        }

    Reset();
    // An unsupported type is refused with its message before any exchange.
    EXPECT_FALSE(m_Link.WriterUnlock(99, 0, 0));
    EXPECT_TRUE(HasBox("UP Not supported this device type!!"));
    EXPECT_TRUE(m_fake.exchanges.empty());

    Reset();
    // Control 0x05 with TRUE appears as 01/15, and the payload starts with the pattern's fixed
    // first byte, then the value, then the set flag.
    ASSERT_TRUE(m_Link.WriteControlPattern(0x05, 0x42, TRUE));
    EXPECT_EQ(m_fake.HeaderTrail(), "01/15 06/00");
    EXPECT_EQ(ByteVec(m_fake.exchanges.back().out.begin(), m_fake.exchanges.back().out.begin() + 4),
              (ByteVec{WRITER_CONTROL_PATTERN_FIRST, 0x42, WRITER_CONTROL_PATTERN_FLAG_SET, 0}));

    Reset();
    static BYTE image[WRITER_ROM_IMAGE_SIZE];
    std::iota(image, image + sizeof image, 0);
    // The fake answers the 0x80 ROM read with the same ascending image, so the first compare
    // matches in two exchanges; flipping one bit of byte 100 then makes it fail.
    m_fake.fnReply = [](const std::array<BYTE, 8>& h) {
        ByteVec reply;
        if (h[7] == 0x80) {
            reply.resize(WRITER_ROM_IMAGE_SIZE);
            std::iota(reply.begin(), reply.end(), 0);
        }
        return reply;
    };
    EXPECT_TRUE(m_Link.WriterRomReadCompare16K(image));
    EXPECT_EQ(m_fake.exchanges.size(), 2u);
    image[100] ^= 1;
    EXPECT_FALSE(m_Link.WriterRomReadCompare16K(image));
    EXPECT_TRUE(HasBox("Compare Error!!"));
    // A failing read and then a failing write each show their own box; the read mode is still Fail
    // during the write check.
    m_fake.readMode = CFakeHidBackend::Mode::Fail;
    EXPECT_FALSE(m_Link.WriterRomReadCompare16K(image));
    EXPECT_TRUE(HasBox("Read ROM Error!!"));
    m_fake.writeMode = CFakeHidBackend::Mode::Fail;
    EXPECT_FALSE(m_Link.WriterRomWrite16K(image));
    EXPECT_TRUE(HasBox("Write ROM Error!!"));
}
