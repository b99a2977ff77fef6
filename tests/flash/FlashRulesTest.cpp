// The flash controller's rules on a chip described by hand: code range, page lock and block end, the
// configuration merge, the VBG check; and what the flow steps and the ID check send, recorded on a
// fake board.
#include <gtest/gtest.h>

#include <algorithm>

#include "FlashTestSession.h"
#include "ice/IceTestSupport.h"
#include "ice/transport/IceRecorder.h"
#include "platform/Clock.h"
#include "platform/Format.h"
#include "platform/TempFolder.h"
#include "platform/TextFile.h"
#include "platform/ui/UiScript.h"

namespace {

using flashtest::CFlashTestSession;

// A 16 KB chip: code to 0x3FEF, vector at 0x33, CRC16 at 0x3FF6/0x3FF7, two option bytes at 0x3FFE.
struct Rules : ::testing::Test {
    CFlashTestSession session;
    CIcInfo& chip = session.m_Chip;
    CFlashCtrl& flash = session.m_FlashCtrl;

    void SetUp() override
    {
        chip.unFlashSize = 0x4000;
        chip.unCodeEndAddr = 0x3FEF;
        chip.VECTOR = 0x33;
        chip.OPT_SADDR = 0x3FFE;
        chip.IapOptionIndex = 2;
        chip.OnChipCRC16.unCRC16LoAddr = 0x3FF6;
        chip.OnChipCRC16.HiAddr = 0x3FF7;
        session.BindFlashObjects();
    }
    // The check alone (flag 1): nothing reaches the board.
    int Check(UINT address, UINT length, UINT& err)
    {
        static const std::vector<BYTE> data(0x10000, 0x55);
        return flash.WriteToFlash(address, data.data(), length, err, CFlashCtrl::eFlagCheck);
    }
};

TEST_F(Rules, CodeRange)
{
    struct Case {
        UINT address;
        bool crc16;
        bool skipReserved;
        BOOL expected;
        const char* text;  // part of the message of a refusal
        UINT vector = 0x33;
    } const cases[] = {
        {0x32, false, false, TRUE, ""},
        {0x33, false, false, FALSE, "0x33~0x3A"},
        {0x33 + 7, false, false, FALSE, "0x33~0x3A"},
        {0x33 + 8, false, false, TRUE, ""},
        {0x7B + 7, false, false, FALSE, "0x7B~0x82", 0x7B},  // the chip's own vector, named as it is
        {0x3FEF, false, false, TRUE, ""},
        {0x3FF0, false, false, FALSE, "0x3FF0~0x3FFF"},
        {0x3FF6, true, false, FALSE, "0x3FF6"},
        {0x4000, false, false, TRUE, ""},  // the configuration past the flash end
        {0x33, false, true, TRUE, ""},
        {0x3FF0, false, true, TRUE, ""},
    };
    for (const Case& c : cases) {
        session.m_bCrc16Allowed = session.m_bCrc16Option = c.crc16;
        session.m_bSkip33To3ACheck = c.skipReserved;
        chip.unCodeEndAddr = c.crc16 ? 0x3FFF : 0x3FEF;
        chip.VECTOR = c.vector;
        flash.m_strMessage.clear();
        EXPECT_EQ(c.expected, flash.CheckCodeRange(c.address)) << std::hex << c.address;
        EXPECT_NE(std::string::npos, flash.m_strMessage.find(c.text)) << flash.m_strMessage;
    }
}

// The debugger's connect writes the debug vector and the ICE section: a program using their bytes is
// refused with the bytes it uses and the range; downloading only, or with SKIP_33TO3A_CHECK for the
// vector, it passes.
TEST_F(Rules, ConnectRangesOfTheProgram)
{
    chip.SADDR_ICE = 0x3C00;
    chip.EADDR_ICE = 0x3DFF;
    struct Case {
        std::vector<std::pair<UINT, UINT>> blocks;  // start, length
        bool skipReserved;
        BOOL downloadOnly;
        const char* text;  // part of the box; "" when there is none
    } const cases[] = {
        {{{0x100, 0x100}, {0x3E00, 0x10}}, false, FALSE, ""},
        {{{0x10, 0x23}, {0x3B, 0x10}}, false, FALSE, ""},  // ends just before the vector, starts just after
        {{{0x10, 0x24}, {0x38, 2}},
         false,
         FALSE,
         "code bytes 0x0033-0x0039, which lie in the reserved bytes of "
         "the debug vector, 0x0033-0x003A."},
        {{{0x3BF0, 0x20}},
         false,
         FALSE,
         "code bytes 0x3C00-0x3C0F, which lie in the ICE monitor's section, "
         "0x3C00-0x3DFF."},
        {{{0x30, 0x10}}, true, FALSE, ""},
        {{{0x30, 0x10}, {0x3DFF, 1}}, true, FALSE, "0x3DFF-0x3DFF"},
        {{{0x30, 0x10}}, false, TRUE, ""},
    };
    for (const Case& c : cases) {
        session.m_bSkip33To3ACheck = c.skipReserved;
        session.m_bDownloadOnly = c.downloadOnly;
        session.m_Boxes.clear();
        CSafeVector<HexBlock>& blocks = session.m_HexReader.GetBlocks();
        blocks.RemoveAll();
        for (const auto& [start, length] : c.blocks)
            blocks.Add(HexBlock{start, length, nullptr});
        const bool bRefused = *c.text != '\0';
        EXPECT_EQ(bRefused ? FALSE : TRUE, flash.CheckConnectRanges()) << c.text;
        ASSERT_EQ(bRefused ? 1u : 0u, session.m_Boxes.size()) << c.text;
        if (bRefused) {
            EXPECT_NE(std::string::npos, session.m_Boxes[0].find(c.text)) << session.m_Boxes[0];
        }
    }
}

TEST_F(Rules, BlockEndAndCodeRangeOfABlock)
{
    UINT err = 7;
    EXPECT_EQ(0, Check(0x100, 0x100, err));
    EXPECT_EQ(0u, err);
    chip.unCodeEndAddr = 0x3FFF;
    EXPECT_EQ(1, Check(0x3F00, 0x100, err));  // ends exactly at the flash end
    EXPECT_EQ(0x4000u, err);
    EXPECT_EQ(0, Check(0x3F00, 0xFF, err));
    EXPECT_TRUE(session.m_Boxes.empty());
    EXPECT_EQ(1, Check(0x30, 0x10, err));  // runs into the reserved bytes
    EXPECT_EQ(0x30u, err);
    ASSERT_EQ(1u, session.m_Boxes.size());
    // A length whose end wraps past 32 bits is refused, not taken for a short block.
    session.m_bSkip33To3ACheck = 1;
    EXPECT_EQ(1, Check(0x100, 0xFFFFFF80u, err));
    EXPECT_EQ(0x100u, err);
}

TEST_F(Rules, PageLock)
{
    chip.PageLock.Enable = 1;
    chip.PageLock.Checksum2 = {0, 0x2FFF, 0x3000, 0x33FF, 0x3400};
    chip.PageLock.Checksum1 = {0, 0x3FFF, 0x3800, 0x3BFF, 0x3C00};
    UINT err = 0;
    session.m_bPageLock12K = 1;
    EXPECT_EQ(1, Check(0x3000, 0x10, err));  // in the window
    ASSERT_EQ(1u, session.m_Boxes.size());
    EXPECT_NE(std::string::npos, session.m_Boxes[0].find("3000"));
    EXPECT_EQ(1, Check(0x2FF0, 0x20, err));  // starts below it and runs in
    EXPECT_EQ(2u, session.m_Boxes.size());
    // At or past the 12K code end nothing reaches the flash: refused with the range and the setting, not
    // skipped as written.
    for (UINT nStart : {0x3400u, 0x3800u}) {
        EXPECT_EQ(1, Check(nStart, 0x10, err)) << nStart;
        EXPECT_EQ(nStart, err);
        EXPECT_NE(std::string::npos, session.m_Boxes.back().find("0x3400-0x3FFF")) << session.m_Boxes.back();
        EXPECT_NE(std::string::npos, session.m_Boxes.back().find("FUNC_PAGE_LOCK_WITH_12K"));
        EXPECT_NE(std::string::npos, session.m_Boxes.back().find(platform::Format("code at 0x%04X", nStart)));
    }
    EXPECT_EQ(4u, session.m_Boxes.size());
    session.m_bPageLock12K = 0;
    session.m_bPageLockEnd4K = 1;
    EXPECT_EQ(1, Check(0x3800, 0x10, err));
    EXPECT_EQ(0, Check(0x3000, 0x10, err));
    // Verifying against a read-back image follows the same rule and reads nothing.
    std::vector<BYTE> back(0x10000, 0x55);
    const BYTE data[4] = {0x55, 0x55, 0x55, 0x55};
    EXPECT_EQ(1, flash.VerifyFlash(0x3800, data, 4, err, back.data()));
    EXPECT_EQ(0, flash.VerifyFlash(0x1000, data, 4, err, back.data()));
    back[0x1002] = 0;
    EXPECT_EQ(1, flash.VerifyFlash(0x1000, data, 4, err, back.data()));
}

TEST_F(Rules, MergeKeepsTheChipsOscillatorTrimUnlessOverwritten)
{
    chip.W_IRCF = 0;
    chip.SYSCFG[0] = 0xA5;
    chip.SYSCFG[1] = 0x3C;
    chip.OPT_ICE_A[0] = 0xFF;
    chip.OPT_ICE_A[1] = 0x0F;
    chip.OPT_ICE_O[1] = 0x80;
    const BYTE chipCfg[2] = {0x1B, 0x00};
    BYTE dst[2] = {};
    session.m_bDownloadOnly = TRUE;
    flash.MergeSystemConfig(dst, chipCfg, &chip);
    EXPECT_EQ(0xBB, dst[0]);  // 0xA5's upper three bits, the chip's lower five
    EXPECT_EQ(0x8C, dst[1]);  // (0x3C & 0x0F) | 0x80
    EXPECT_EQ(0xBB, chip.SYSCFG[0]);

    chip.SYSCFG[0] = 0xA5;
    session.m_bIrcfO = 1;
    flash.MergeSystemConfig(dst, chipCfg, &chip);
    EXPECT_EQ(0xA5, dst[0]);
}

TEST_F(Rules, AtkBitFollowsTheProjectSwitch)
{
    chip.SystemConfig.ShowATKDisable = 1;
    BYTE cfg[2] = {0x00, 0xFF};
    flash.ApplyAtkBit(cfg);  // no "ATDK" node: a box, nothing changed
    ASSERT_EQ(1u, session.m_Boxes.size());
    EXPECT_EQ("Failed to Load ATK Disable Info", session.m_Boxes[0]);
    EXPECT_EQ(0x00, cfg[0]);

    OptionNodeItem node;
    node.Name = "ATDK";
    node.Location = 1;
    node.StartBit = 3;
    chip.SystemConfig.Nodes.Add(node);
    flash.ApplyAtkBit(cfg);  // IsChangeFlash off: nothing changes
    EXPECT_EQ(0xFF, cfg[1]);
    chip.SystemConfig.IsChangeFlash = 1;
    session.m_bAtkEnable = 1;
    flash.ApplyAtkBit(cfg);
    EXPECT_EQ(0xF7, cfg[1]);
    session.m_bAtkEnable = 0;
    flash.ApplyAtkBit(cfg);
    EXPECT_EQ(0xFF, cfg[1]);
    EXPECT_EQ(1u, session.m_Boxes.size());
}

TEST_F(Rules, WriterOnlyChipsRefuseADownloadButNotDebugging)
{
    struct Case {
        int writerOnly;
        BOOL downloadOnly;
        BOOL expected;
    } const cases[] = {{0, TRUE, TRUE}, {1, FALSE, TRUE}, {1, TRUE, FALSE}};
    for (const Case& c : cases) {
        chip.DownloadOnlyWriter = c.writerOnly;
        session.m_bDownloadOnly = c.downloadOnly;
        EXPECT_EQ(c.expected, flash.CheckDownloadOnlyWriter()) << c.writerOnly << c.downloadOnly;
    }
    EXPECT_EQ(1u, session.m_Boxes.size());
}

TEST_F(Rules, VbgCheck)
{
    CIcInfo& second = session.m_SecondChip;
    EXPECT_TRUE(flash.CheckVbg(0x60, 0xFF));  // check switched off
    second.VBGCheckEnable = 1;
    EXPECT_FALSE(flash.CheckVbg(0x50, 0x40));  // the board's chip is not listed
    ASSERT_EQ(1u, session.m_Boxes.size());
    second.VBGCheckItems.Add(static_cast<int>(flash.GetBoardChipId()));
    EXPECT_TRUE(flash.CheckVbg(0x5F, 0x20));
    EXPECT_TRUE(flash.CheckVbg(0xA0, 0xFE));
    EXPECT_FALSE(flash.CheckVbg(0x60, 0xFF));
    ASSERT_EQ(2u, session.m_Boxes.size());
    EXPECT_EQ("(0x60)\n(0xFF)", session.m_Boxes[1]);  // HV first; the key texts are empty here
    EXPECT_FALSE(flash.CheckVbg(0x50, 0x1F));
    EXPECT_EQ("(0x1F)", session.m_Boxes[2]);
}

// A fake board answering the version query and the ID read.
struct Steps : Rules {
    std::shared_ptr<CIceRecorder> rec;
    BYTE fwMajor = 3;
    BYTE fwMinor = 0xB9;
    BYTE id[3] = {0x7A, 0x10, 0x20};
    enum class VersionReply { Echo, Fails, Refused, NoEcho } version = VersionReply::Echo;

    void SetUp() override
    {
        Rules::SetUp();
        UsePrivateSharedMemory();
        std::strncpy(chip.ICE_NAME, "POMRA-51C", sizeof chip.ICE_NAME - 1);
        chip.SetRomType(3);
        chip.ICROM_DLTIME = 20;
        chip.INFO_SIZE = 0x10;
        rec = std::make_shared<CIceRecorder>(std::vector<CIceRecorder::FakeDrive>{{'E', "POMRA-51C"}});
        rec->SetResponder([this](const IceExchangeRecord& r, BYTE* p) {
            if (r.abCdb[0] == ICE_DIR_READ && r.abCdb[6] == ICE_R_CTRL_STATUS) {
                if (version == VersionReply::Fails)
                    return FALSE;
                if (version != VersionReply::Echo)
                    return TRUE;  // no version, no echo
                p[0] = fwMinor;
                p[1] = fwMajor;
                p[2] = r.abCdb[7];
                p[3] = r.abCdb[8];
            } else if (r.abCdb[0] == ICE_DIR_READ && r.abCdb[6] == ICE_R_ERR_CODE) {
                p[0] = version == VersionReply::Refused ? 5 : ICE_ERR_NONE;
            } else if (r.abCdb[0] == ICE_DIR_READ && r.abCdb[6] == ICE_R_CODE) {
                std::memcpy(p, id, 3);
            }
            return TRUE;
        });
        IceLibSetTransport(rec);
        ASSERT_EQ(0, session.m_Ice.API_OZ4710_Init(0));
        FlowStepItem step;
        step.Name = "Final_Reset_Chip";
        step.Enable = 1;
        step.IsChangeHardwareReset = 1;
        step.HardwareReset = 1;
        step.EnterWriterMode = 1;
        session.m_FlowControl.m_Steps.Add(step);
        step.Name = "InitialTarget_ReadID";
        step.IsChangeHardwareReset = step.HardwareReset = 0;
        session.m_FlowControl.m_Steps.Add(step);
        step.Name = "Verify_FlashRom";
        step.Enable = 0;
        session.m_FlowControl.m_Steps.Add(step);
    }
    void TearDown() override
    {
        session.m_Ice.API_OZ4710_StopTarget();
        IceLibSetTransport(nullptr);
    }
    std::string Sent()
    {
        std::string s = CommandList(rec->Records());
        rec->Clear();
        return s;
    }
};

TEST_F(Steps, PowerCycleOnNewBoardsDelayedPowerUpOnOldOnes)
{
    session.m_Ice.RefreshFWVersion();
    rec->Clear();
    session.m_FlowControl.RunFlowStep("Final_Reset_Chip");
    EXPECT_EQ("W15 R3 W22 R3", Sent());
    EXPECT_EQ(0, session.m_Ice.GetWaitPowerOn());

    // Major and minor compare as numbers: 3.c (minor 0x0C) is older than 3.b9, 10.0 newer. Old boards
    // wait the chip's download time.
    const struct {
        BYTE byMajor, byMinor;
        const char* sent;
        int nWait;
    } boards[] = {{3, 0xB8, "W15 R3", 20}, {3, 0x0C, "W15 R3", 20}, {0x10, 0x00, "W15 R3 W22 R3", 0}};
    for (const auto& b : boards) {
        SCOPED_TRACE(platform::Format("%x.%x", b.byMajor, b.byMinor));
        fwMajor = b.byMajor;
        fwMinor = b.byMinor;
        session.m_Ice.RefreshFWVersion();
        rec->Clear();
        session.m_FlowControl.RunFlowStep("Final_Reset_Chip");
        EXPECT_EQ(b.sent, Sent());
        EXPECT_EQ(b.nWait, session.m_Ice.GetWaitPowerOn());
    }

    session.m_FlowControl.RunFlowStep("Verify_FlashRom");  // disabled
    session.m_FlowControl.RunFlowStep("No_Such_Step");
    EXPECT_EQ("", Sent());

    // Only the first item of a name counts, even when it is the disabled one.
    FlowStepItem again = session.m_FlowControl.m_Steps.GetAt(0);
    again.Name = "Verify_FlashRom";
    session.m_FlowControl.m_Steps.Add(again);
    session.m_FlowControl.RunFlowStep("Verify_FlashRom");
    EXPECT_EQ("", Sent());
}

TEST_F(Steps, FirmwareOlderThanTheChipsMinimumIsRefused)
{
    EXPECT_TRUE(flash.CheckMinFirmwareVersion());  // check off
    chip.MinFirmwareVersionEnable = 1;
    // Major and minor are hexadecimal numbers: as texts "3.c" would sort after "3.b8" and "10.0" before
    // "3.b9".
    const struct {
        BYTE byMajor, byMinor;
        const char* minimum;
        bool bPasses;
    } cases[] = {
        {3, 0xB9, "3.b9", true}, {3, 0xB9, "3.c0", false}, {3, 0x0C, "3.b8", false},  {3, 0xC0, "3.B9", true},
        {0x10, 0, "3.b9", true}, {2, 0xFF, "3.0", false},  {3, 0xB9, "3.b9x", false},  // a minimum that is no version: nothing shows the board new enough
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::Format("%x.%x against %s", c.byMajor, c.byMinor, c.minimum));
        session.m_Boxes.clear();
        fwMajor = c.byMajor;
        fwMinor = c.byMinor;
        chip.MinFirmwareVersion = c.minimum;
        EXPECT_EQ(c.bPasses, flash.CheckMinFirmwareVersion() != FALSE);
        ASSERT_EQ(c.bPasses ? 0u : 1u, session.m_Boxes.size());
        if (!c.bPasses) {
            EXPECT_NE(std::string::npos, session.m_Boxes[0].find(c.minimum)) << session.m_Boxes[0];
        }
    }
}

// Only a board that answers without the echo has firmware too old to say its version; one whose answer
// fails or carries an error code gave no version at all.
TEST_F(Steps, AVersionThatCannotBeReadIsNoOldFirmware)
{
    chip.MinFirmwareVersionEnable = 1;
    chip.MinFirmwareVersion = "3.b9";
    const struct {
        VersionReply reply;
        const char* says;
        bool bOldFirmware;  // the link's own box about old firmware
    } cases[] = {
        {VersionReply::Fails, "could not be read", false},
        {VersionReply::Refused, "could not be read", false},
        {VersionReply::NoEcho, "3.b9", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.reply));
        session.m_Boxes.clear();
        platform::ui::ClearJournal();
        version = c.reply;
        EXPECT_FALSE(flash.CheckMinFirmwareVersion());
        EXPECT_EQ("", session.m_Ice.FWVersionText());
        ASSERT_EQ(1u, session.m_Boxes.size());
        EXPECT_NE(std::string::npos, session.m_Boxes[0].find(c.says)) << session.m_Boxes[0];
        const std::vector<std::string> journal = platform::ui::Journal();
        EXPECT_EQ(c.bOldFirmware, std::any_of(journal.begin(), journal.end(), [](const std::string& line) {
                      return line.find("There is a latest FW version") != std::string::npos;
                  }));
    }
    // Without a minimum the version matters only to the reset steps: old firmware goes on.
    chip.MinFirmwareVersionEnable = 0;
    version = VersionReply::NoEcho;
    EXPECT_TRUE(flash.CheckMinFirmwareVersion());
    version = VersionReply::Refused;
    EXPECT_FALSE(flash.CheckMinFirmwareVersion());
}

TEST_F(Steps, WriterEntryOnlyWhenTheStepAllowsIt)
{
    BYTE buf[16];
    _gEVMode = eIceMode;
    session.m_FlowControl.RunFlowStep("InitialTarget_ReadID");
    rec->Clear();
    ASSERT_TRUE(flash.ReadCode(buf, 0, 16));
    EXPECT_NE(std::string::npos, Sent().find("W1 "));

    FlowStepItem off = session.m_FlowControl.m_Steps.GetAt(1);
    off.EnterWriterMode = 0;
    session.m_FlowControl.m_Steps.SetAt(1, off);
    session.m_FlowControl.RunFlowStep("InitialTarget_ReadID");
    _gEVMode = eIceMode;
    rec->Clear();
    ASSERT_TRUE(flash.ReadCode(buf, 0, 16));
    EXPECT_EQ(std::string::npos, Sent().find("W1 "));
}

TEST_F(Steps, IdCheckSkipsAndForcedChips)
{
    session.m_nDbgSkipReadId = 1;
    rec->Clear();
    EXPECT_TRUE(flash.CheckID());
    EXPECT_EQ("", Sent());
    session.m_nDbgSkipReadId = 0;

    // The ID the board holds from an earlier read belongs to a chip that needs the new EV board.
    int nId = 0;
    ASSERT_TRUE(flash.ReadID(nId));
    EXPECT_EQ(0x7A1020, nId);
    chip.SkipCheckID = 1;
    ForceChipItem forced;
    forced.ID = 0x7A1020;
    forced.UseNewVerBoard = 1;
    forced.strName = "OZ51F20";
    chip.ForceChipList.Add(forced);
    rec->Clear();
    EXPECT_FALSE(flash.CheckID());
    EXPECT_EQ("", Sent());
    EXPECT_EQ(1u, session.m_Boxes.size());
}

// The configuration word at the top of flash, read until three reads in a row agree, for every option
// length: one byte of it for a chip with one option byte, both for longer ones. Reads that alternate
// (01 30, 01 30, 02 31, 02 31, ..., whether the board is asked once or twice per read) never become
// stable; steady ones do after three reads.
TEST_F(Steps, ConfigurationReadsBecomeStableForEveryOptionLength)
{
    platform::ScopedTempFolder tmp("hxcfg");
    ASSERT_TRUE(platform::WriteFileBytes(tmp / "TESTDV.bin", std::string(0x100, '\0')));
    session.m_strDriverFolder = tmp.Path();
    std::strcpy(chip.FILE_ID, "TESTDV");
    session.m_nDbgSkipReadId = 1;
    session.ConnectIde();
    session.m_pRom.reset(new BYTE[2 * FLASH_IMAGE_SIZE]());
    session.m_pNmi.reset(new BYTE[2 * FLASH_IMAGE_SIZE]());
    session.m_pPage.reset(new BYTE[2 * FLASH_IMAGE_SIZE]());
    for (const DWORD nLength : {1u, 2u, 3u, 8u}) {
        for (const bool bAlternate : {true, false}) {
            SCOPED_TRACE(testing::Message() << nLength << (bAlternate ? " alternating" : " steady"));
            platform::FakeClock clock;
            platform::ScopedClock use(clock);
            session.m_Boxes.clear();
            session.m_Messages.clear();
            chip.IapOptionIndex = nLength;
            int nConfigReads = 0;
            rec->SetResponder([&](const IceExchangeRecord& r, BYTE* p) {
                if (r.abCdb[0] == ICE_DIR_READ && r.abCdb[6] == ICE_R_CTRL_STATUS) {
                    p[0] = fwMinor;
                    p[1] = fwMajor;
                    p[2] = r.abCdb[7];
                    p[3] = r.abCdb[8];
                } else if (r.abCdb[0] == ICE_DIR_READ && r.abCdb[6] == ICE_R_CODE && r.dwLen >= 16) {
                    const BYTE v = bAlternate ? static_cast<BYTE>((nConfigReads++ / 2) % 2) : 0;
                    p[12] = 0x50;  // valid VBG bytes
                    p[13] = 0x40;
                    p[14] = static_cast<BYTE>(0x01 + v);
                    p[15] = static_cast<BYTE>(0x30 + v);
                }
                return TRUE;
            });
            const std::vector<BYTE> hex(FLASH_IMAGE_SIZE, 0);
            EXPECT_EQ(bAlternate ? FALSE : TRUE, flash.LoadNMI2K("prog", hex.data()));
            EXPECT_EQ(bAlternate, session.OutputText().find("CFG word read failed!\n") != std::string::npos);
            if (bAlternate) {
                EXPECT_GE(nConfigReads, 10);
                EXPECT_EQ(1u, session.m_Boxes.size());  // SystemConfigVerifyFailed
                EXPECT_EQ(10u, clock.SleepCount());
                EXPECT_EQ(2000u, clock.SleptMs());
            } else {
                EXPECT_TRUE(session.m_Boxes.empty()) << session.m_Boxes[0];
                EXPECT_EQ(2u, clock.SleepCount());
                EXPECT_EQ(0x30, session.m_ExpectedCfg[nLength >= 2 ? 1 : 0]);
            }
        }
    }
}

TEST_F(Steps, DownloadTimeRetryNeedsAPositiveStep)
{
    // Every answer is a wrong ID (no chip list to pass it); the retry window would never be left
    // with a step of 0, so no retry is made.
    platform::FakeClock clock;
    platform::ScopedClock use(clock);
    chip.ICROM_DLTIME_RETRY[0] = 1;
    chip.ICROM_DLTIME_RETRY[1] = 10;
    chip.ICROM_DLTIME_RETRY[2] = 40;
    chip.ICROM_DLTIME_RETRY[3] = 0;
    chip.ICROM_DLTIME_RETRY[4] = 5;
    EXPECT_FALSE(flash.CheckID());
    EXPECT_EQ(20u, chip.ICROM_DLTIME);
    chip.ICROM_DLTIME_RETRY[3] = 10;  // 20 -> 30 -> 40, then out of the window
    EXPECT_FALSE(flash.CheckID());
    EXPECT_EQ(40u, chip.ICROM_DLTIME);
    EXPECT_EQ(2u, clock.SleepCount());
    EXPECT_EQ(10u, clock.SleptMs());
}

}  // namespace
