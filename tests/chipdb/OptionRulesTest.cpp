/*
 * Tests the option-byte rules of CIcInfo: masking SYSCFG into buffers and flash images, showing
 * menu choices as text, the node-driven rules that ApplyOptionNodeRules runs, and the helpers that
 * format and parse option bytes. A fixture attaches one chip to a CTestSession, and the tests read
 * its messages, log and flags back after each call. LoadText writes a small chip description for
 * LoadChipDescription. Most tests set SYSCFG, may add nodes to SystemConfig.Nodes, run the rules,
 * then check bytes, masks, FIRST entries and messages. The last two tests load the family's real
 * description files and run the loaders in set-up order before the rules.
 */
#include "ChipTestSupport.h"

#include "chipdb/ChipDescription.h"
#include "chipdb/ChipPlainCopy.h"
#include "chipdb/OptionRules.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Builds an option node as SystemConfig.Nodes holds it. OPT_ICE2 is filled with 0x11 0x22 so a
// test can see the rules copy those two bytes into OPT_ICE, as WatchdogRule checks.
OptionNodeItem Node(const char* name, int location, int startBit, BYTE enableValue, BYTE disableValue = 0,
                    BYTE disableValue2 = 0, BYTE enable = 0)
{
    OptionNodeItem n;
    n.Name = name;
    n.Location = location;
    n.StartBit = startBit;
    n.Enable_Value = enableValue;
    n.Disable_Value = disableValue;
    n.Disable_Value2 = disableValue2;
    n.enable = enable;
    n.OPT_ICE2[0] = 0x11;
    n.OPT_ICE2[1] = 0x22;
    return n;
}

// Copies n bytes into a vector so EXPECT_EQ compares them as a whole and prints every byte on
// failure.
std::vector<BYTE> Bytes(const BYTE* p, size_t n) { return std::vector<BYTE>(p, p + n); }

// Each test starts with four option bytes, an option length (IapOptionIndex) of 4 and every AND
// mask at 0xFF. Masking therefore leaves a byte unchanged until a test clears mask bits or sets OR
// bits.
class OptionRulesTest : public ::testing::Test {
protected:
    OptionRulesTest()
    {
        // The chip sends its messages and sets its flags through this session, so tests inspect
        // m_Session after each call.
        m_Chip.AttachSession(&m_Session);
        m_Chip.OPT_SIZE = 4;
        m_Chip.IapOptionIndex = 4;
        std::memset(m_Chip.OPT_MASK_A, 0xFF, sizeof(m_Chip.OPT_MASK_A));
    }
    void SetBytes(std::initializer_list<BYTE> bytes)
    {
        // Clears all of SYSCFG first, so bytes past the given list are zero and nothing is left
        // from an earlier step.
        std::memset(m_Chip.SYSCFG, 0, sizeof(m_Chip.SYSCFG));
        std::copy(bytes.begin(), bytes.end(), m_Chip.SYSCFG);
    }
    int LoadText(const std::string& keys)
    {
        // Wraps the keys in the comment block of a ChipInfo file, ending with [END]. Returns
        // LoadChipDescription's result, which tests expect to be 1.
        WriteFile(m_Dir / "chip.ozd", "<ChipInfo>\n<!--\n" + keys + "[END]\n;-->\n</ChipInfo>\n");
        return LoadChipDescription(m_Chip, m_Dir / "chip.ozd");
    }

    // Members are destroyed in reverse order, so m_Chip goes before the session it is attached to,
    // and the folder holding chip.ozd goes last.
    platform::ScopedTempFolder m_Dir{"hxrules"};
    CTestSession m_Session;
    CIcInfo m_Chip;
};

}  // namespace

TEST_F(OptionRulesTest, MasksIntoBuffersAndImages)
{
    SetBytes({0x01, 0x02, 0x04, 0x08, 0x10});
    m_Chip.OPT_MASK_O[1] = 0x80;
    m_Chip.OPT_MASK_A[2] = 0x00;
    BYTE out[4] = {};
    // With OPT_SIZE 4 only four bytes pass, each as (SYSCFG & OPT_MASK_A) | OPT_MASK_O: 0x02 |
    // 0x80 = 0x82 and 0x04 & 0x00 = 0. The fifth byte, 0x10, is not written.
    ApplyOptionMasks(out, sizeof(out), m_Chip, m_Chip.OPT_MASK_A, m_Chip.OPT_MASK_O, kApplyToBuffer);
    EXPECT_EQ((std::vector<BYTE>{0x01, 0x82, 0x00, 0x08}), Bytes(out, 4));

    std::vector<BYTE> image(0x4010, 0xEE);
    const struct {
        DWORD optSaddr;
        DWORD index;
        long at;  // where the bytes land; -1 nowhere
    } cases[] = {
        {0x4000, 12, 0x4000},  // after the flash image: written whatever the index
        {0x3FF0, 12, -1},      // inside the image: only with an index of at most 8
        {0x3FF0, 8, 0x3FF0},
    };
    // Each round refills the image and checks both candidate addresses, expecting the first option
    // byte 0x01 only where the case says.
    for (const auto& c : cases) {
        std::fill(image.begin(), image.end(), 0xEE);
        m_Chip.unFlashSize = 0x4000;
        m_Chip.OPT_SADDR = c.optSaddr;
        m_Chip.IapOptionIndex = c.index;
        ApplyOptionMasks(image.data(), image.size(), m_Chip, m_Chip.OPT_MASK_A, m_Chip.OPT_MASK_O, kApplyToImage);
        for (long at : {0x4000L, 0x3FF0L}) {
            const BYTE expected = (at == c.at) ? 0x01 : 0xEE;
            EXPECT_EQ(expected, image[at]) << "OPT_SADDR " << std::hex << c.optSaddr << " index " << c.index;
        }
    }
    // Nothing beyond the destination, and never more than the 8 option bytes.
    m_Chip.OPT_SADDR = 0x400E;
    // OPT_SADDR lies past the 0x4003-byte vector, yet the first two masked bytes are expected at
    // 0x4000 and 0x4001. That is unFlashSize as the loop left it, with IapOptionIndex still 8.
    m_Chip.OPT_SIZE = 255;
    std::vector<BYTE> small(0x4003, 0xEE);
    ApplyOptionMasks(small.data(), small.size(), m_Chip, m_Chip.OPT_MASK_A, m_Chip.OPT_MASK_O, kApplyToImage);
    EXPECT_EQ(0x01, small[0x4000]);
    EXPECT_EQ(0x82, small[0x4001]);

    m_Chip.OPT_SIZE = 4;
    m_Chip.IapOptionIndex = 9;
    const BYTE src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // With IapOptionIndex 9 the eight source bytes arrive unmasked, so 0x03 stays 0x03 even though
    // OPT_MASK_A[2] is 0.
    m_Chip.SetOptionBytes(src);
    EXPECT_EQ(Bytes(src, 8), Bytes(m_Chip.SYSCFG, 8));  // index 9: copied without masks
    m_Chip.IapOptionIndex = 3;
    // With index 3 the masks apply: 0x02 | 0x80 = 0x82 and 0x03 & 0x00 = 0. Bytes 4 and 5 keep
    // their source values.
    m_Chip.SetOptionBytes(src);
    EXPECT_EQ((std::vector<BYTE>{1, 0x82, 0, 4, 5}), Bytes(m_Chip.SYSCFG, 5));
}

TEST_F(OptionRulesTest, CurrentChoiceText)
{
    ASSERT_EQ(1,
              LoadText("[MENU]\nRange\nSpare\n[ITEM]\nFirst\x01"
                       "Second\x01"
                       "Third\n[DIPSWITCH]\n02 0C 00 04 08\n"));
    // Byte 2 = 0x05 masked by 0x0C gives 0x04, the second value of the row 02 0C 00 04 08, hence
    // "Second".
    SetBytes({0, 0, 0x05});
    std::string text;
    ASSERT_TRUE(m_Chip.GetOptionMenuText(0, text));
    // The text is the 1-based menu number in two digits, a dot, the menu name, a colon and the
    // choice, ended by CR LF.
    EXPECT_EQ("01. Range:Second\r\n", text);
    m_Chip.SYSCFG[2] = 0x0C;  // no value matches: the last choice
    ASSERT_TRUE(m_Chip.GetOptionMenuText(0, text));
    EXPECT_EQ("01. Range:Third\r\n", text);
    // Only two menus were loaded, so index 2 and beyond return false.
    EXPECT_FALSE(m_Chip.GetOptionMenuText(2, text));
    EXPECT_FALSE(m_Chip.GetOptionMenuText(99, text));
}

// Operations the driver keeps but never calls: the meaning of the three-value keys.
TEST_F(OptionRulesTest, DormantOperations)
{
    // Spare's [ITEM] line holds only separators. The WDT row 01 80 80 00 reads byte 1 under mask
    // 0x80.
    ASSERT_EQ(1,
              LoadText("[MENU]\nRange\nSpare\nWDT\n[ITEM]\nFirst\x01"
                       "Second\n\x01\x01\n"
                       "On\x01"
                       "Off\n"
                       "[DIPSWITCH]\n02 0C 00 04 08\n00 01\n01 80 80 00\n"));
    SetBytes({0, 0x80, 0x05});
    std::string text = "old";
    // The earlier text is replaced, and each line ends with LF only, unlike GetOptionMenuText's CR
    // LF.
    m_Chip.GetAllOptionMenuTexts(text);
    EXPECT_EQ("01. Range:Second\n03. WDT:On\n", text);  // a menu without choices is left out

    BYTE value = 0xEE;
    // Without bHasIapRangeMenu the call fails. With it, the call returns the byte at
    // IapOptionIndex, here SYSCFG[2] = 0x05.
    EXPECT_FALSE(m_Chip.GetIapRangeOption(value));
    m_Chip.bHasIapRangeMenu = 1;
    m_Chip.IapOptionIndex = 2;
    ASSERT_TRUE(m_Chip.GetIapRangeOption(value));
    EXPECT_EQ(0x05, value);
    // The bit checked is bit 7 of the byte just below IapOptionIndex. Index 2 reads SYSCFG[1] =
    // 0x80, index 3 reads SYSCFG[2] = 0x05, and index 0 has no such byte.
    EXPECT_TRUE(m_Chip.IsIapOptionBit7Set());  // byte 1
    m_Chip.IapOptionIndex = 3;
    EXPECT_FALSE(m_Chip.IsIapOptionBit7Set());
    m_Chip.IapOptionIndex = 0;
    EXPECT_FALSE(m_Chip.IsIapOptionBit7Set());

    // Only the triple naming byte 2 with value 0x05, equal to SYSCFG[2], reports locked. A
    // different value, a zero value, or byte 9 past the eight option bytes does not.
    const struct {
        DWORD w[3];
        BOOL locked;
    } movc[] = {{{0, 2, 0x05}, TRUE}, {{0, 2, 0x06}, FALSE}, {{0, 2, 0}, FALSE}, {{0, 9, 0x01}, FALSE}};
    for (const auto& c : movc) {
        std::copy(c.w, c.w + 3, m_Chip.W_LKMOVC);
        EXPECT_EQ(c.locked, m_Chip.IsMovcLocked()) << c.w[1] << " " << c.w[2];
    }

    // Byte 2 under mask 0x0F gives 0x05, so only the first triple shows the warning. Byte 255, and
    // byte 4 at the option length of 4, show nothing even though 0 & 0 equals their value 0.
    m_Chip.IapOptionIndex = 4;
    const struct {
        DWORD w[3];
        BOOL shown;
    } lvr[] = {{{2, 0x0F, 0x05}, TRUE}, {{2, 0x0F, 0x04}, FALSE}, {{255, 0, 0}, FALSE}, {{4, 0, 0}, FALSE}};
    for (const auto& c : lvr) {
        // Cleared each round so the comparison sees only this call's message.
        m_Session.messages.clear();
        std::copy(c.w, c.w + 3, m_Chip.W_LVR);
        EXPECT_EQ(c.shown, m_Chip.ShowLvrWarning()) << c.w[0];
        EXPECT_EQ(c.shown ? std::vector<std::string>{"-----If LV Reset Disable, ICE will debug failed----\n"}
                          : std::vector<std::string>{},
                  m_Session.messages);
    }
}

TEST_F(OptionRulesTest, BytesAsText)
{
    std::string text;
    m_Chip.OPT_SIZE = 3;
    const BYTE bytes[8] = {0x01, 0xA0, 0xFF, 0x42};
    // Writes OPT_SIZE bytes as upper-case hex pairs, each followed by a blank, replacing the
    // earlier text.
    m_Chip.FormatOptionBytes(text, bytes);
    EXPECT_EQ("01 A0 FF ", text);
    m_Chip.OPT_SIZE = 0;
    // OPT_SIZE 0 still gives one byte.
    m_Chip.FormatOptionBytes(text, bytes);
    EXPECT_EQ("01 ", text);

    BYTE out[10];
    std::memset(out, 0xEE, sizeof(out));
    // A single digit is not taken as a byte, so out[0] keeps 0xEE.
    m_Chip.ParseHexBytes("7", out);
    EXPECT_EQ(0xEE, out[0]);
    // Runs of blanks are skipped and at most 8 bytes are stored, so the ninth value 0x99 leaves
    // out[8] untouched.
    m_Chip.ParseHexBytes("11 22  33 44 55 66 77 88 99", out);
    EXPECT_EQ((std::vector<BYTE>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0xEE}), Bytes(out, 9));
    m_Chip.ParseHexBytes("\t01\t0F \t02", out);  // a tab separates as a blank does
    // Only three values are given, so out[3] keeps 0x44 from the previous parse.
    EXPECT_EQ((std::vector<BYTE>{0x01, 0x0F, 0x02, 0x44}), Bytes(out, 4));
    // A null text must simply return; out is not checked afterwards.
    m_Chip.ParseHexBytes(nullptr, out);
}

TEST_F(OptionRulesTest, WatchdogRule)
{
    m_Chip.SystemConfig.Nodes.Add(Node("WDTE", 1, 4, 0x30, 0x00, 0x20, 1));
    // With WDTForceDisable the rule warns with the WDTEDisable message whenever the watchdog reads
    // as on.
    m_Chip.SystemConfig.WDTForceDisable = 1;
    m_Session.UseMessages({{"WDTEDisable", "Watchdog off while debugging"}});

    const BYTE off[8] = {0, 0x20};
    const BYTE on[8] = {0, 0x10};
    // 0x20 equals Disable_Value2 and reads as off. 0x10 matches neither disable value nor the
    // enable value 0x30, and reads as on.
    EXPECT_FALSE(m_Chip.IsWdtEnabled(off));
    EXPECT_TRUE(m_Chip.IsWdtEnabled(on));

    SetBytes({0, 0x20});
    // The watchdog is already off through Disable_Value2, so m_bWdtAlternate is set, OPT_ICE takes
    // the node's OPT_ICE2 pair, and no warning appears.
    ASSERT_TRUE(m_Chip.ApplyOptionNodeRules());
    EXPECT_EQ(0, m_Session.m_bWdtEnabled);
    EXPECT_EQ(1, m_Session.m_bWdtAlternate);
    EXPECT_EQ((std::vector<BYTE>{0x11, 0x22, 0, 0}), Bytes(m_Chip.OPT_ICE, 4));
    EXPECT_TRUE(m_Session.messages.empty());

    SetBytes({0, 0x10});
    // 0x10 reads as on. Without newIC the rule leaves the byte as it is and only warns, so
    // m_bWdtEnabled stays 1.
    ASSERT_TRUE(m_Chip.ApplyOptionNodeRules());
    EXPECT_EQ(1, m_Session.m_bWdtEnabled);
    ASSERT_TRUE(m_Chip.ApplyOptionNodeRules());
    EXPECT_EQ((std::vector<std::string>{"Watchdog off while debugging"}), m_Session.messages);  // once

    m_Chip.SystemConfig.newIC = 1;
    // With newIC the rule writes Disable_Value into the node's bits: 0x3F & ~0x30 | 0x00 = 0x0F,
    // and the watchdog then reads as off.
    SetBytes({0, 0x3F});
    ASSERT_TRUE(m_Chip.ApplyOptionNodeRules());
    EXPECT_EQ(0, m_Session.m_bWdtEnabled);
    EXPECT_EQ(0x0F, m_Chip.SYSCFG[1]);

    // NoUseWDT makes IsWdtEnabled false even for bytes that read as on.
    m_Chip.SystemConfig.NoUseWDT = 1;
    EXPECT_FALSE(m_Chip.IsWdtEnabled(on));
}

TEST_F(OptionRulesTest, MissingNodesStopTheRules)
{
    m_Chip.IapOptionIndex = 0;
    SetBytes({0x10});
    // No node is registered, so the WDTE check, the first rule, fails and stops the run.
    EXPECT_FALSE(m_Chip.ApplyOptionNodeRules());
    EXPECT_EQ((std::vector<std::string>{"Failed to Load WDTE Disable Info"}), m_Session.messages);
    EXPECT_EQ(0, m_Chip.IceOptByte0);  // later rules did not run
    const BYTE bytes[8] = {0xFF};
    // Without a WDTE node the watchdog reads as off, whatever the bytes.
    EXPECT_FALSE(m_Chip.IsWdtEnabled(bytes));

    m_Session.messages.clear();
    m_Chip.SystemConfig.NoUseWDT = 1;
    m_Chip.SystemConfig.ICEMode4WireForceDisable = 1;
    // With the WDTE check skipped, a missing ICEMode node fails the run without a message of its
    // own, as the list checked below shows.
    EXPECT_FALSE(m_Chip.ApplyOptionNodeRules());
    m_Chip.SystemConfig.ICEMode4WireForceDisable = 0;
    m_Chip.SystemConfig.ShowATKDisable = 1;
    // A missing ATDK node fails with its own message.
    EXPECT_FALSE(m_Chip.ApplyOptionNodeRules());
    EXPECT_EQ((std::vector<std::string>{"Failed to Load WDTE Disable Info", "Failed to Load ATK Disable Info"}),
              m_Session.messages);

    BYTE movc[8] = {0xFF, 0xFF};
    // Without an MVCLOCK node the byte is left alone. With one at byte 1, bit 6, its Enable_Value
    // 0x40 is cleared, so 0xFF becomes 0xBF.
    m_Chip.ClearMovcLock(movc);
    EXPECT_EQ(0xFF, movc[1]);
    m_Chip.SystemConfig.Nodes.Add(Node("MVCLOCK", 1, 6, 0x40));
    m_Chip.ClearMovcLock(movc);
    EXPECT_EQ(0xBF, movc[1]);
}

TEST_F(OptionRulesTest, IceModeAtkAndCrc16Rules)
{
    // Two menus on the ATK bit's byte; only the second one holds the bit.
    ASSERT_EQ(1,
              LoadText("[MENU]\nMode\nATK function\n[ITEM]\nA\x01"
                       "B\nOn\x01"
                       "Off\n"
                       "[DIPSWITCH]\n02 01 00 01\n02 08 00 08\n[OPT_SIZE]\n04\n"));
    // These choice numbers are preset and checked after each run to see which entries the rules
    // rewrite.
    m_Chip.FIRST[1] = 2;
    m_Chip.FIRST[2] = 1;
    auto& cfg = m_Chip.SystemConfig;
    cfg.NoUseWDT = 1;
    cfg.Nodes.Add(Node("ICEMode", 0, 4, 0x10, 0x00));
    cfg.Nodes.Add(Node("ATDK", 2, 3, 0x08));
    cfg.ICEMode4WireForceDisable = 1;
    cfg.ShowATKDisable = 1;
    cfg.IsChangeCheckSum = 1;
    m_Session.m_bCrc16Allowed = 1;
    // Masks start at 0xF0 so that setting or clearing bit 0x08 in them shows up.
    std::memset(m_Chip.OPT_HEX_A, 0xF0, 8);
    std::memset(m_Chip.OPT_CKS_A, 0xF0, 8);
    std::memset(m_Chip.OPT_ICE_A, 0xF0, 8);

    SetBytes({0x13, 0, 0x01});
    ASSERT_TRUE(m_Chip.ApplyOptionNodeRules());  // no CRC16 node: the option reads as off
    EXPECT_EQ((std::vector<std::string>{"After this version,we will force ICE Mode to use 5-wire."}),
              m_Session.messages);
    // ICE-mode bit 0x10 is cleared from 0x13, giving 0x03, with the built-in English warning. With
    // m_bAtkEnable 0, the ATDK value is set in byte 2: 0x01 | 0x08 = 0x09, the ATK menu's "Off"
    // value.
    EXPECT_EQ(0x03, m_Chip.SYSCFG[0]);
    EXPECT_EQ(0x09, m_Chip.SYSCFG[2]);
    EXPECT_EQ(2, m_Chip.FIRST[2]);  // the choice table keeps choice numbers: "Off"
    EXPECT_EQ(2, m_Chip.FIRST[1]);
    // Setting the ATK bit also sets it in OPT_HEX_A and, through IsChangeCheckSum, in OPT_CKS_A:
    // 0xF0 | 0x08 = 0xF8.
    EXPECT_EQ(0xF8, m_Chip.OPT_HEX_A[2]);
    EXPECT_EQ(0xF8, m_Chip.OPT_CKS_A[2]);
    EXPECT_EQ(0xF0, m_Chip.OPT_ICE_A[2]);  // IsChangeFlash is off
    EXPECT_EQ(0, m_Session.m_bCrc16Option);
    // The rules record their steps in the session log.
    EXPECT_FALSE(m_Session.log.empty());

    m_Session.messages.clear();
    m_Session.m_bAtkEnable = 1;
    // With UseLanguageXml set, the warning text comes from the message table, so "5-wire only"
    // replaces the built-in sentence.
    m_Session.m_Settings.UseLanguageXml = 1;
    m_Session.UseMessages({{"ICEMode4WireForceDisable", "5-wire only"}});
    // This node sits on byte 3, bit 0. SYSCFG[3] = 0x01 with m_bCrc16Allowed set turns
    // m_bCrc16Option on.
    cfg.Nodes.Add(Node("On Chip CRC16", 3, 0, 0x01));
    SetBytes({0x10, 0, 0x09, 0x01});
    ASSERT_TRUE(m_Chip.ApplyOptionNodeRules());
    EXPECT_EQ((std::vector<std::string>{"5-wire only"}), m_Session.messages);
    // m_bAtkEnable clears the ATK bit again, so 0x09 becomes 0x01, and OPT_HEX_A[2] goes back from
    // 0xF8 to 0xF0.
    EXPECT_EQ(0x01, m_Chip.SYSCFG[2]);
    EXPECT_EQ(1, m_Chip.FIRST[2]);  // "On"
    EXPECT_EQ(2, m_Chip.FIRST[1]);
    EXPECT_EQ(0xF0, m_Chip.OPT_HEX_A[2]);
    EXPECT_EQ(1, m_Session.m_bCrc16Option);
}

TEST_F(OptionRulesTest, IceTypeFlagsAndWatchdogChoice)
{
    // [IAPADDR] 02 gives IapOptionIndex 2. The rows below show IceOptByte0 and IceOptByte1 taken
    // from SYSCFG[2] and SYSCFG[3].
    ASSERT_EQ(1,
              LoadText("[MENU]\nWDT function\nOther\n[ITEM]\nOn\x01Set SFR 0xF7 to enable/disable WDT\x01\n"
                       "Set SFR 0xF7 to enable/disable WDT\n[DIPSWITCH]\n01 30 30 00\n01 30 30\n"
                       "[OPT_SIZE]\n04\n[IAPADDR]\n02\n"));
    m_Chip.SystemConfig.Nodes.Add(Node("WDTE", 1, 4, 0x30, 0x00, 0x20, 1));
    const struct {
        DWORD chipId;
        std::vector<BYTE> bytes;
        BYTE byte0, byte1, flag0, delay, writeWord;
    } cases[] = {
        {0x7A1020, {0, 0x20, 0x01, 0x03}, 0x01, 0x03, 1, 0, 0},
        {0x7A1020, {0, 0x20, 0x10, 0x00}, 0x10, 0x00, 0, 1, 0},
        {0x583120, {0, 0x20, 0x00, 0x00}, 0x00, 0x00, 0, 1, 0},
        {0x583920, {0, 0x20, 0x00, 0x00}, 0x00, 0x00, 0, 0, 1},
    };
    for (const auto& c : cases) {
        CIcInfo& chip = m_Chip;
        // Cleared each round so a flag set by an earlier row cannot leak into the next row's
        // expectations.
        chip.IceDelayFlag = chip.bDelayMode = chip.bWriteWord = 0;
        chip.CHIP_ID = c.chipId;
        std::memset(chip.SYSCFG, 0, 8);
        std::copy(c.bytes.begin(), c.bytes.end(), chip.SYSCFG);
        ASSERT_TRUE(chip.ApplyOptionNodeRules());
        // Rows one and two share CHIP_ID and differ only in bytes 2 and 3, which change
        // IceOptFlag0 and the delay flags. Rows three and four differ only in CHIP_ID, which swaps
        // bDelayMode for bWriteWord.
        EXPECT_EQ(c.byte0, chip.IceOptByte0) << std::hex << c.chipId;
        EXPECT_EQ(c.byte1, chip.IceOptByte1);
        EXPECT_EQ(c.flag0, chip.IceOptFlag0);
        EXPECT_EQ(c.delay, chip.IceDelayFlag);
        EXPECT_EQ(c.delay, chip.bDelayMode);
        EXPECT_EQ(c.writeWord, chip.bWriteWord);
    }
    // The alternate watchdog value of the SFR-switched choice, in every WDT menu.
    OptionMenuItem* pMenus = m_Chip.LockOptionMenus();
    EXPECT_EQ(0x20, pMenus[0].nValue[1]);
    EXPECT_EQ(0x30, pMenus[0].nValue[0]);
    EXPECT_EQ(0x30, pMenus[1].nValue[0]);  // "Other" is no WDT menu
    m_Chip.UnlockOptionMenus();

    m_Chip.IapOptionIndex = 12;  // an option length beyond the 8 bytes reads nothing
    ASSERT_TRUE(m_Chip.ApplyOptionNodeRules());
    EXPECT_EQ(0, m_Chip.IceOptByte0);
    EXPECT_EQ(0, m_Chip.IceOptByte1);
}

TEST_F(OptionRulesTest, IapRangeAndSuggestions)
{
    m_Chip.IapOptionIndex = 3;
    // Ignored until bHasIapRangeMenu is set; after that the value goes into SYSCFG at
    // IapOptionIndex.
    m_Chip.SetIapRangeOption(0x02);
    EXPECT_EQ(0, m_Chip.SYSCFG[3]);
    m_Chip.bHasIapRangeMenu = 1;
    m_Chip.SetIapRangeOption(0x02);
    EXPECT_EQ(2, m_Chip.SYSCFG[3]);
    m_Chip.IapOptionIndex = 8;
    m_Chip.SetIapRangeOption(0x05);  // no byte there

    m_Session.UseMessages({{"FrequencySuggestion_6M", "Use 6MHz"}});
    m_Chip.W_IRCF = 0;
    m_Chip.IapOptionIndex = 4;
    const struct {
        DWORD chipId;
        int changed;
        bool shown;
    } cases[] = {{0x58312A, 1, true}, {0x58392F, 1, true}, {0x58392E, 1, false}, {0x58312A, 0, false}};
    for (const auto& c : cases) {
        m_Session.messages.clear();
        m_Chip.CHIP_ID = c.chipId;
        // Whether the suggestion shows depends on CHIP_ID and on bOptionChanged. bOptionChanged is
        // a global, reset after the loop so later tests start from 0.
        bOptionChanged = c.changed;
        m_Chip.ShowFrequencySuggestion();
        EXPECT_EQ(c.shown, !m_Session.messages.empty()) << std::hex << c.chipId;
    }
    bOptionChanged = 0;

    m_Session.messages.clear();
    m_Chip.CHIP_ID = 0x582701;
    SetBytes({0xF0, 0xE0});
    // The two byte sets differ only in bit 0 of SYSCFG[1], and exactly one of the two calls adds
    // the note.
    m_Chip.ShowPromsgNote();
    SetBytes({0xF0, 0xE1});
    m_Chip.ShowPromsgNote();
    EXPECT_EQ((std::vector<std::string>{"Important note : \nPlease change select to \"PROMSG : 16K/8K 1st\". "}),
              m_Session.messages);
}

// The family's own option bytes through the rules, as set-up runs them.
TEST_F(OptionRulesTest, FamilyChipAfterSetUp)
{
    // Loads a description shipped with the driver, found through HX_DRIVER_DIR.
    ASSERT_EQ(1, LoadChipDescription(m_Chip, std::string(HX_DRIVER_DIR) + "/lib/Option/OZ51F20.ozd"));
    m_Session.m_bCrc16Allowed = 1;
    m_Chip.LoadIceOptionBytes();
    // LoadIceOptionBytes fills SYSCFG before the rules run, as set-up does.
    EXPECT_EQ((std::vector<BYTE>{0x0F, 0x03, 0x00, 0x00}), Bytes(m_Chip.SYSCFG, 4));
    ASSERT_TRUE(m_Chip.ApplyOptionNodeRules());
    EXPECT_TRUE(m_Session.messages.empty());
    EXPECT_EQ((std::vector<BYTE>{0x0F, 0x0B, 0x00, 0x00}), Bytes(m_Chip.SYSCFG, 4));  // ATK bit set
    EXPECT_EQ(0xFF, m_Chip.OPT_HEX_A[1]);
    EXPECT_EQ(0, m_Session.m_bWdtEnabled);
    EXPECT_EQ(0, m_Session.m_bCrc16Option);
    std::string text;
    ASSERT_TRUE(m_Chip.GetOptionMenuText(0, text));
    EXPECT_EQ("01. ICE Mode:5-Wire\r\n", text);
    ASSERT_TRUE(m_Chip.GetOptionMenuText(3, text));
    EXPECT_EQ("04. WDT:Disable\r\n", text);
    ASSERT_TRUE(m_Chip.GetOptionMenuText(4, text));
    EXPECT_EQ("05. LVR:Low Voltage Reset Enable\r\n", text);
    // 0x0B | 0x04 = 0x0F turns the CRC16 choice on, and the rerun sets m_bCrc16Option.
    m_Chip.SYSCFG[1] |= 0x04;
    ASSERT_TRUE(m_Chip.ApplyOptionNodeRules());
    EXPECT_EQ(1, m_Session.m_bCrc16Option);
    ASSERT_TRUE(m_Chip.GetOptionMenuText(6, text));
    EXPECT_EQ("07. On Chip CRC16:Enable\r\n", text);
}

// Each chip of the family through the loaders and rules in set-up order: no message reaches the user.
TEST(FamilySetUp, EveryChipInSetUpOrder)
{
    const struct {
        const char* chip;
        std::vector<BYTE> syscfg;
        DWORD optionLength;
    } cases[] = {
        {"OZ51F20", {0x0F, 0x0B, 0x00, 0x00}, 2},
        {"OZ51F40", {0x00, 0x00, 0x00, 0x00}, 3},
        {"OZ51F60", {0x00, 0x00, 0x00, 0x00}, 2},
    };
    for (const auto& c : cases) {
        // Each chip gets a fresh folder, session and chip object, so nothing carries over between
        // rows.
        platform::ScopedTempFolder work("hxwork");
        CTestSession session;
        // Temporary files go to the work folder, which the last check expects to be empty.
        session.strTemp = work.Path();
        session.strChip = c.chip;
        CIcInfo chip;
        chip.AttachSession(&session);
        CXmlDocument doc;
        ASSERT_TRUE(LoadDecipheredXml(session, std::string(HX_DRIVER_DIR) + "/Halvorin.xml", doc));
        // Customization, settings and the chip list come from the driver's XML before the chip's
        // own description, in set-up order.
        chip.ReadCustomization(doc);
        chip.ReadSettings(doc);
        ASSERT_TRUE(chip.LoadChipList(doc)) << c.chip;
        ASSERT_EQ(1, LoadChipDescription(chip, std::string(HX_DRIVER_DIR) + "/lib/Option/" + c.chip + ".ozd"));
        chip.LoadIceOptionBytes();
        EXPECT_TRUE(chip.ApplyOptionNodeRules()) << c.chip;
        EXPECT_EQ(c.syscfg, Bytes(chip.SYSCFG, 4)) << c.chip;
        // IapOptionIndex comes from the loaded description and differs by chip.
        EXPECT_EQ(c.optionLength, chip.IapOptionIndex) << c.chip;
        EXPECT_EQ(c.chip, chip.SelectedChip.strName);
        EXPECT_TRUE(session.messages.empty()) << c.chip;
        EXPECT_TRUE(FilesIn(work.Path()).empty()) << c.chip;
    }
}
