#include "ChipDump.h"
#include "ChipTestSupport.h"

#include "chipdb/ChipDescription.h"
#include "chipdb/ChipPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

std::string FamilyFile(const std::string& chip)
{
    return std::string(HX_DRIVER_DIR) + "/lib/Option/" + chip + ".ozd";
}

// A small chip description: an XML part and a bracket-key part in a trailing comment.
std::string Ozd(const std::string& keys, const std::string& xml = "")
{
    return "<?xml version=\"1.0\"?>\n<ChipInfo>\n" + xml + "<!--\n" + keys + "[END]\n;-->\n</ChipInfo>\n";
}

std::vector<BYTE> Bytes(const BYTE* p, size_t n) { return std::vector<BYTE>(p, p + n); }
std::vector<DWORD> Words(const DWORD* p, size_t n) { return std::vector<DWORD>(p, p + n); }

std::vector<int> Values(const OptionMenuItem& menu, int n) { return std::vector<int>(menu.nValue, menu.nValue + n); }

struct NodeView {
    std::string name;
    int location, startBit, length, enable, enableValue, disableValue, disableValue2, enableFlag, ice1, ice2;
    bool operator==(const NodeView&) const = default;
};

std::vector<NodeView> Nodes(const CIcInfo& chip)
{
    std::vector<NodeView> out;
    for (int i = 0; i < chip.SystemConfig.Nodes.GetSize(); ++i) {
        const OptionNodeItem& n = *chip.SystemConfig.Nodes.GetPointerAt(i);
        out.push_back({n.Name, n.Location, n.StartBit, n.Length, n.Enable, n.Enable_Value, n.Disable_Value,
                       n.Disable_Value2, n.enable, n.OPT_ICE2[0], n.OPT_ICE2[1]});
    }
    return out;
}

class ChipDescriptionTest : public ::testing::Test {
protected:
    ChipDescriptionTest()
    {
        m_Session.strTemp = m_Work.Path();
        m_Chip.AttachSession(&m_Session);
    }
    int Load(const std::string& path) { return LoadChipDescription(m_Chip, path); }
    int LoadText(const std::string& text)
    {
        WriteFile(m_Dir / "chip.ozd", text);
        return Load(m_Dir / "chip.ozd");
    }
    OptionMenuItem& Menu(int k) { return m_Chip.LockOptionMenus()[k]; }

    platform::ScopedTempFolder m_Dir{"hxozd"};
    platform::ScopedTempFolder m_Work{"hxwork"};
    CTestSession m_Session;
    CIcInfo m_Chip;
};

} // namespace

TEST_F(ChipDescriptionTest, Oz51F20FieldByField)
{
    ASSERT_EQ(1, Load(FamilyFile("OZ51F20")));
    const CIcInfo& c = m_Chip;
    // XML part.
    EXPECT_EQ(0x4000u, c.AllocateEVMemorySize);
    EXPECT_EQ(0, m_Session.m_bDownloadRequested);
    EXPECT_EQ(0, c.SkipCheckID);
    EXPECT_EQ(0, c.CRC16EnableMsgSkip);
    EXPECT_EQ(0, c.Enable4WireUse5V);
    EXPECT_EQ(1, c.V3b8PlusFinalReset);
    EXPECT_EQ("3.b8", c.MinFirmwareVersion);
    EXPECT_EQ(1, c.MinFirmwareVersionEnable);
    EXPECT_EQ(0, c.DownloadOnlyWriter);
    EXPECT_EQ(0, c.Message.Enable);
    EXPECT_EQ("", c.Message.ChipGroup);
    const SystemConfigRecord& s = c.SystemConfig;
    EXPECT_EQ((std::vector<int>{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1}),
              (std::vector<int>{s.ShowFRCFForTest, s.WDTForceDisable, s.newIC, s.FinalWriteOneByte,
                                s.ICEMode4WireForceDisable, s.ICEMode5WireForceDisable, s.DisableOverwriteFIRC,
                                s.ForceleOverwriteFIRC, s.SkipLVRWarning, s.NoUseWDT, s.FRCPSCForceDisable,
                                s.PREADForceDisable, s.ShowATKDisable, s.IsChangeCheckSum, s.IsChangeFlash}));
    EXPECT_EQ((std::vector<NodeView>{{"ICEMode", 0, 4, 1, 1, 0x10, 0, 0, 0, 0, 0},
                                     {"WDTE", 1, 4, 2, 1, 0x30, 0, 0x20, 1, 0x00, 0x23},
                                     {"ATDK", 1, 3, 1, 1, 0x08, 0, 0, 0, 0, 0},
                                     {"MVCLOCK", 1, 6, 1, 1, 0x40, 0, 0, 0, 0, 0},
                                     {"On Chip CRC16", 1, 2, 1, 1, 0x04, 0, 0, 0, 0, 0}}),
              Nodes(c));
    EXPECT_EQ(0, c.VBGCheckEnable);
    EXPECT_EQ(0, c.VBGCheckItems.GetSize());
    EXPECT_EQ(1, c.MaybeSwitchIDDebug);
    EXPECT_EQ(0, c.MaybeSwitchIDDownload);
    ASSERT_EQ(2, c.ForceChipList.GetSize());
    EXPECT_EQ(0x7A1028u, c.ForceChipList.GetAt(0).ID);
    EXPECT_EQ(0, c.ForceChipList.GetAt(0).UseNewVerBoard);
    EXPECT_EQ("OZ51F40", c.ForceChipList.GetAt(0).strName);
    EXPECT_EQ(0x7A102Fu, c.ForceChipList.GetAt(1).ID);
    EXPECT_EQ(1, c.ForceChipList.GetAt(1).UseNewVerBoard);
    EXPECT_EQ((std::vector<DWORD>{0, 0, 0x3FF7, 0x3FF6, 0, 1}),
              (std::vector<DWORD>{c.OnChipCRC16.EnableDebug, c.OnChipCRC16.unCRC16StartAddr, c.OnChipCRC16.HiAddr,
                                  c.OnChipCRC16.unCRC16LoAddr, c.OnChipCRC16.bOnChipCrc16,
                                  c.OnChipCRC16.Write2InfoRom}));
    EXPECT_EQ(0, c.PageLock.Enable);

    // Option menus.
    EXPECT_EQ(9, c.GetOptionMenuCount());
    EXPECT_EQ(1, c.bHasIceModeMenu);
    EXPECT_EQ(0, c.bHasIapRangeMenu);
    EXPECT_STREQ("01. ICE Mode", Menu(0).szTitle);
    EXPECT_EQ(12, Menu(0).nTitleLen);
    EXPECT_STREQ("09. Code Protect", Menu(8).szTitle);
    EXPECT_STREQ("", Menu(9).szTitle);
    EXPECT_STREQ("4-Wire\x01" "5-Wire\x01", Menu(0).szItem);
    EXPECT_EQ(15, Menu(0).nItemLen);
    EXPECT_EQ((std::vector<std::string>{"4-Wire", "5-Wire"}), ToVector(Menu(0).Choices));
    EXPECT_EQ(2, Menu(0).nChoiceCount);
    EXPECT_EQ(0x10, Menu(0).nMask);
    EXPECT_EQ(0, Menu(0).nByteIndex);
    EXPECT_EQ((std::vector<int>{0x10, 0}), Values(Menu(0), 2));
    EXPECT_EQ(-1, Menu(1).nMask);   // "SW": no option bit
    EXPECT_EQ((std::vector<std::string>{"Enable", "Disable", "Set SFR 0xF7 to enable/disable WDT"}), ToVector(Menu(3).Choices));
    EXPECT_EQ(1, Menu(3).nByteIndex);
    EXPECT_EQ((std::vector<int>{0x30, 0, 0x20}), Values(Menu(3), 3));
    EXPECT_EQ((std::vector<std::string>{"No reserve range", "512 bytes"}), ToVector(Menu(5).Choices));
    EXPECT_EQ(0, Menu(5).nByteIndex);
    EXPECT_EQ(0x20, Menu(5).nMask);
    EXPECT_EQ((std::vector<int>{0, 0x20}), Values(Menu(5), 2));
    EXPECT_EQ(1, Menu(8).nByteIndex);   // the protection bit is bit 7 of the last option byte
    EXPECT_EQ(0x80, Menu(8).nMask);
    EXPECT_EQ((std::vector<int>{0, 2, 1, 1, 2, 1, 1, 1, 1, 1, 0}), std::vector<int>(c.FIRST, c.FIRST + 11));

    // Bracket keys.
    EXPECT_EQ(0x4000u, c.OPT_SADDR);
    EXPECT_EQ(0x3FEFu, c.unCodeEndAddr);
    EXPECT_EQ(2u, c.OPT_SIZE);
    EXPECT_EQ(0u, c.W_IRCF);
    EXPECT_EQ(1u, c.W_APNOTE);
    EXPECT_EQ(1u, c.W_ICENOTE);
    EXPECT_EQ(255u, c.IAPADDR);
    EXPECT_EQ(0u, c.OPT_SIZE_FORCE);
    EXPECT_EQ(2u, c.IapOptionIndex);
    EXPECT_EQ((std::vector<DWORD>{1, 3, 0}), Words(c.W_LVR, 3));
    EXPECT_EQ((std::vector<DWORD>{0, 1, 0x40}), Words(c.W_LKMOVC, 3));
    EXPECT_EQ(3u, c.unICROM_TYPE);
    EXPECT_EQ(30u, c.ICROM_DLTIME);
    EXPECT_EQ((std::vector<DWORD>{1, 30, 40, 50, 60}), Words(c.ICROM_DLTIME_RETRY, 5));
    EXPECT_EQ(0u, c.ICROM_BUSY);
    EXPECT_EQ(0u, c.ICROM_IIC2);
    EXPECT_EQ((std::vector<BYTE>{0x0F, 0, 0, 0, 0}), Bytes(c.OPT_MASK_O, 5));
    EXPECT_EQ((std::vector<BYTE>{0xFF, 0xFF, 0, 0, 0}), Bytes(c.OPT_MASK_A, 5));
    EXPECT_EQ((std::vector<BYTE>{0x0F, 0, 0, 0}), Bytes(c.OPT_HEX_O, 4));
    EXPECT_EQ((std::vector<BYTE>{0xFF, 0xF7, 0, 0}), Bytes(c.OPT_HEX_A, 4));
    EXPECT_EQ((std::vector<BYTE>{0, 0, 0, 0}), Bytes(c.OPT_ICE_O, 4));
    EXPECT_EQ((std::vector<BYTE>{0xFF, 0xFF, 0, 0}), Bytes(c.OPT_ICE_A, 4));
    EXPECT_EQ((std::vector<BYTE>{0, 0, 0, 0}), Bytes(c.OPT_CKS_O, 4));
    EXPECT_EQ((std::vector<BYTE>{0xFF, 0x7F, 0, 0}), Bytes(c.OPT_CKS_A, 4));
    EXPECT_EQ(0x3C00u, c.SADDR_ICE);
    EXPECT_EQ(0x3DFFu, c.EADDR_ICE);
    EXPECT_EQ((std::vector<BYTE>{0, 3, 0, 0}), Bytes(c.OPT_ICE, 4));
    EXPECT_EQ(0x4000u, c.unFlashSize);
    EXPECT_EQ(512u, c.ERASERSIZE);
    EXPECT_EQ(0u, c.EEPROM_ADDR);
    EXPECT_EQ(0u, c.EEPROM_SIZE);
    EXPECT_EQ(0x7A1020u, c.CHIP_ID);
    EXPECT_EQ(0u, c.XRAM_SADDR);
    EXPECT_EQ(0x100u, c.XRAM_SIZE);
    EXPECT_EQ(0, c.bHasXram);
    EXPECT_EQ(0x10u, c.INFO_SIZE);
    EXPECT_EQ(0u, c.INFO_SADDR);
    EXPECT_EQ(0x400u, c.LCD_ADDR);
    EXPECT_EQ(0x480u, c.LCD_ADDR1);
    EXPECT_EQ(0x20u, c.LCD_SIZE);
    EXPECT_EQ(1, c.bHasXramPlus);
    ASSERT_EQ(1, c.XramPlusBlocks.GetSize());
    EXPECT_EQ(0x8000u, c.XramPlusBlocks.GetPointerAt(0)->start);
    EXPECT_EQ(0x80FFu, c.XramPlusBlocks.GetPointerAt(0)->end);
    EXPECT_EQ(256u, c.XramPlusBlocks.GetPointerAt(0)->length);
    EXPECT_EQ(0, c.SETCTRL_VALUE[1].bEnable);
    EXPECT_EQ(0, c.bWriteWord);
    EXPECT_EQ(1u, c.nWriteWordUnit);
    EXPECT_EQ(0x20, c.LCD_SEG);
    EXPECT_EQ(4, c.LCD_COM);
    EXPECT_EQ(0x1F, c.LCD_ON);
    EXPECT_EQ(2, c.LCD_TYPE);
    EXPECT_EQ(0x7Bu, c.VECTOR);
    EXPECT_EQ(8u, c.VECTOR_SIZE);
    EXPECT_EQ(0u, c.ISPVECTOR);
    EXPECT_EQ(0u, c.ISPVECTOR_SIZE);
    EXPECT_EQ(2, c.CANTEDIT_SFR_NUM);
    EXPECT_EQ((std::vector<BYTE>{0x8F, 0xF7, 0xFF}), c.CANTEDIT_SFR);
    EXPECT_TRUE(c.IsCantEditSfr(0xF7));
    EXPECT_FALSE(c.IsCantEditSfr(0xFF));
    EXPECT_STREQ("OZ51F20_DV", c.FILE_ID);
    EXPECT_STREQ("POMRA-51A", c.ICE_NAME);
    EXPECT_EQ(1, c.bHasIapSize);
    EXPECT_EQ((std::vector<DWORD>{0, 512, 0, 0}), Words(c.IAP_SIZE, 4));
    EXPECT_EQ(2u, c.IC_DPTR);
    EXPECT_STREQ("P1.6/P1.7", c.IIC_PIN_1);
    EXPECT_STREQ("NULL", c.IIC_PIN_2);
    EXPECT_EQ(1u, c.ICE_MSG_NO_PWRSAV);
    EXPECT_STREQ("3.3V: up to 8MHz", c.VOL_SUGGEST_1);
    EXPECT_STREQ("5.0V: up to 16MHz", c.VOL_SUGGEST_2);
    EXPECT_EQ(1u, c.EN_IAPWE);
    EXPECT_EQ(0x3FF0u, c.ChkSum_SKIP);
    EXPECT_EQ(0x11u, c.ChkSum_SKIP_NUM);
    EXPECT_EQ(0u, c.ChkSum_SKIP_IAP);
    EXPECT_EQ(0u, c.ChkSum_SKIP_NUM_IAP);
    EXPECT_EQ(10u, c.ICWriteByteDelayTime);
    EXPECT_EQ(1, c.bChkSumSkip);
    // What the description does not fill.
    EXPECT_EQ(0, c.IceOptByte0);
    EXPECT_EQ(0, c.bDelayMode);
    EXPECT_STREQ("", c.szChipName);
    EXPECT_EQ((std::vector<BYTE>(8, 0)), Bytes(c.SYSCFG, 8));
}

TEST_F(ChipDescriptionTest, Oz51F40FieldByField)
{
    ASSERT_EQ(1, Load(FamilyFile("OZ51F40")));   // Windows line ends
    const CIcInfo& c = m_Chip;
    EXPECT_EQ(0u, c.AllocateEVMemorySize);
    EXPECT_EQ(1, c.CRC16EnableMsgSkip);
    EXPECT_EQ(1, c.Enable4WireUse5V);
    EXPECT_EQ(0, c.V3b8PlusFinalReset);
    EXPECT_EQ("3.b9", c.MinFirmwareVersion);
    EXPECT_EQ(0, c.MinFirmwareVersionEnable);
    EXPECT_EQ(0, c.Message.Enable);
    const SystemConfigRecord& s = c.SystemConfig;
    EXPECT_EQ((std::vector<int>{1, 0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 0, 0, 0}),
              (std::vector<int>{s.ShowFRCFForTest, s.WDTForceDisable, s.newIC, s.FinalWriteOneByte,
                                s.ICEMode4WireForceDisable, s.ICEMode5WireForceDisable, s.DisableOverwriteFIRC,
                                s.ForceleOverwriteFIRC, s.SkipLVRWarning, s.NoUseWDT, s.FRCPSCForceDisable,
                                s.PREADForceDisable, s.ShowATKDisable, s.IsChangeCheckSum, s.IsChangeFlash}));
    EXPECT_EQ((std::vector<NodeView>{{"ICEMode", 0, 4, 1, 1, 0x10, 0, 0, 0, 0, 0},
                                     {"MVCLOCK", 1, 7, 1, 1, 0x80, 0, 0, 0, 0, 0}}),
              Nodes(c));
    EXPECT_EQ(1, c.VBGCheckEnable);
    ASSERT_EQ(2, c.VBGCheckItems.GetSize());
    EXPECT_EQ(0x7A1040, c.VBGCheckItems.GetAt(0));
    EXPECT_EQ(0x7A1041, c.VBGCheckItems.GetAt(1));
    EXPECT_EQ(0, c.MaybeSwitchIDDebug);
    EXPECT_EQ(1, c.MaybeSwitchIDDownload);
    ASSERT_EQ(1, c.ForceChipList.GetSize());
    EXPECT_EQ(0x7A1048u, c.ForceChipList.GetAt(0).ID);
    EXPECT_EQ("OZ51F20", c.ForceChipList.GetAt(0).strName);
    EXPECT_EQ((std::vector<DWORD>{1, 0, 0x7FFD, 0x7FFC, 1, 0}),
              (std::vector<DWORD>{c.OnChipCRC16.EnableDebug, c.OnChipCRC16.unCRC16StartAddr, c.OnChipCRC16.HiAddr,
                                  c.OnChipCRC16.unCRC16LoAddr, c.OnChipCRC16.bOnChipCrc16,
                                  c.OnChipCRC16.Write2InfoRom}));
    EXPECT_EQ(1, c.PageLock.Enable);
    const PageLockChecksum& p1 = c.PageLock.Checksum1;
    const PageLockChecksum& p2 = c.PageLock.Checksum2;
    EXPECT_EQ((std::vector<DWORD>{0, 0x6FFF, 0x7000, 0x7FFF, 0x8000}),
              (std::vector<DWORD>{p1.Start, p1.End, p1.CodeErrStart, p1.CodeErrEnd, p1.CodeEnd}));
    EXPECT_EQ((std::vector<DWORD>{0, 0x2FFF, 0x3000, 0x3FFF, 0x4000}),
              (std::vector<DWORD>{p2.Start, p2.End, p2.CodeErrStart, p2.CodeErrEnd, p2.CodeEnd}));

    EXPECT_EQ(1, c.GetOptionMenuCount());
    EXPECT_STREQ("Address range of IAP", Menu(0).szTitle);   // a single menu keeps its plain title
    EXPECT_EQ(1, c.bHasIapRangeMenu);
    EXPECT_EQ(0, c.bHasIceModeMenu);
    EXPECT_EQ((std::vector<std::string>{"No IAP area", "Last 1K", "Last 2K", "Last 4K"}), ToVector(Menu(0).Choices));
    EXPECT_EQ(3, Menu(0).nByteIndex);
    EXPECT_EQ(3, Menu(0).nMask);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), Values(Menu(0), 4));
    EXPECT_EQ(1, c.FIRST[1]);

    EXPECT_EQ(0x7FF8u, c.OPT_SADDR);
    EXPECT_EQ(0x7FEFu, c.unCodeEndAddr);
    EXPECT_EQ(4u, c.OPT_SIZE);
    EXPECT_EQ(0xFFu, c.W_IRCF);
    EXPECT_EQ(0u, c.W_ICENOTE);
    EXPECT_EQ(3u, c.IAPADDR);
    EXPECT_EQ(3u, c.IapOptionIndex);
    EXPECT_EQ((std::vector<DWORD>{0xFF, 0xFF, 0xFF}), Words(c.W_LVR, 3));
    EXPECT_EQ((std::vector<DWORD>{0, 1, 0x80}), Words(c.W_LKMOVC, 3));
    EXPECT_EQ(10u, c.unICROM_TYPE);
    EXPECT_EQ(30u, c.ICROM_DLTIME);   // the retry line does not start with 1
    EXPECT_EQ((std::vector<DWORD>{2, 45, 60, 0, 0}), Words(c.ICROM_DLTIME_RETRY, 5));
    EXPECT_EQ(1u, c.ICROM_BUSY);
    EXPECT_EQ((std::vector<BYTE>{0xEF, 0xFF, 0xFF, 0xFF}), Bytes(c.OPT_MASK_A, 4));
    EXPECT_EQ((std::vector<BYTE>{0xEF, 0xFF, 0xFF, 0xFF}), Bytes(c.OPT_HEX_A, 4));
    EXPECT_EQ(0x7C00u, c.SADDR_ICE);
    EXPECT_EQ(0x7DFFu, c.EADDR_ICE);
    EXPECT_EQ(0x8000u, c.unFlashSize);
    EXPECT_EQ(1024u, c.ERASERSIZE);
    EXPECT_EQ(0x7A1040u, c.CHIP_ID);
    EXPECT_EQ(0x100u, c.XRAM_SADDR);
    EXPECT_EQ(0x300u, c.XRAM_SIZE);
    EXPECT_EQ(1, c.bHasXram);
    EXPECT_EQ(0x20u, c.INFO_SIZE);
    EXPECT_EQ(0u, c.LCD_SIZE);
    EXPECT_EQ(0, c.bHasXramPlus);
    EXPECT_EQ(0, c.XramPlusBlocks.GetSize());
    EXPECT_EQ((std::vector<DWORD>{0, 0, 1, 0x28}),
              (std::vector<DWORD>{c.SETCTRL_VALUE[0].bEnable, c.SETCTRL_VALUE[0].dwValue, c.SETCTRL_VALUE[1].bEnable,
                                  c.SETCTRL_VALUE[1].dwValue}));
    EXPECT_EQ(1, c.bWriteWord);
    EXPECT_EQ(4u, c.nWriteWordUnit);
    EXPECT_EQ(0x1B, c.LCD_ON);     // keys absent: the defaults stay
    EXPECT_EQ(1, c.LCD_TYPE);
    EXPECT_EQ(0x7000u, c.ISPVECTOR);
    EXPECT_EQ(8u, c.ISPVECTOR_SIZE);
    EXPECT_EQ(0, c.CANTEDIT_SFR_NUM);
    EXPECT_TRUE(c.CANTEDIT_SFR.empty());
    EXPECT_STREQ("OZ51F40_DV", c.FILE_ID);
    EXPECT_STREQ("", c.ICE_NAME);
    EXPECT_EQ((std::vector<DWORD>{0, 1024, 2048, 4096}), Words(c.IAP_SIZE, 4));
    EXPECT_STREQ("P3.0", c.IIC_PIN_1);
    EXPECT_STREQ("P3.1", c.IIC_PIN_2);
    EXPECT_STREQ("2.7V to 5.5V", c.VOL_SUGGEST_1);
    EXPECT_STREQ("NULL", c.VOL_SUGGEST_2);
    EXPECT_EQ(0u, c.EN_IAPWE);
    EXPECT_EQ(0x7FF8u, c.ChkSum_SKIP_IAP);
    EXPECT_EQ(8u, c.ChkSum_SKIP_NUM_IAP);
    EXPECT_EQ(20u, c.ICWriteByteDelayTime);
    EXPECT_EQ(0, c.bChkSumSkip);
}

TEST_F(ChipDescriptionTest, Oz51F60FieldByField)
{
    ASSERT_EQ(1, Load(FamilyFile("OZ51F60")));
    const CIcInfo& c = m_Chip;
    EXPECT_EQ(1, m_Session.m_bDownloadRequested);
    EXPECT_EQ(1, c.Message.Enable);
    EXPECT_EQ("OZ51F60", c.Message.ChipGroup);
    EXPECT_EQ("OZ51F60_Frequency", c.Message.Frequency);
    EXPECT_EQ("OZ51F60_CodeRange", c.Message.CodeRange);
    EXPECT_EQ("OZ51F60_IICPin", c.Message.IIC_PIN);
    EXPECT_EQ("", c.MinFirmwareVersion);
    EXPECT_EQ(1, c.SystemConfig.WDTForceDisable);
    EXPECT_EQ(1, c.SystemConfig.newIC);
    EXPECT_EQ(1, c.SystemConfig.ForceleOverwriteFIRC);
    EXPECT_EQ((std::vector<NodeView>{{"WDTE", 1, 4, 2, 1, 0x30, 0, 0, 0, 0, 0},
                                     {"On Chip CRC16", 0, 1, 1, 1, 0x02, 0, 0, 0, 0, 0}}),
              Nodes(c));
    EXPECT_EQ(0, c.ForceChipList.GetSize());
    EXPECT_EQ(0x1FFDu, c.OnChipCRC16.HiAddr);
    EXPECT_EQ(1u, c.OnChipCRC16.bOnChipCrc16);
    EXPECT_EQ(0, c.PageLock.Enable);
    EXPECT_EQ(2, c.GetOptionMenuCount());
    EXPECT_STREQ("01. ICE Mode", Menu(0).szTitle);
    EXPECT_STREQ("02. WDT", Menu(1).szTitle);
    EXPECT_EQ((std::vector<int>{2, 2}), std::vector<int>(c.FIRST + 1, c.FIRST + 3));
    EXPECT_EQ(0x2000u, c.OPT_SADDR);
    EXPECT_EQ(2u, c.OPT_SIZE);
    EXPECT_EQ(2u, c.OPT_SIZE_FORCE);
    EXPECT_EQ(255u, c.IAPADDR);
    EXPECT_EQ(2u, c.IapOptionIndex);   // from OPT_SIZE_FORCE
    EXPECT_EQ(6u, c.unICROM_TYPE);
    EXPECT_EQ(25u, c.ICROM_DLTIME);
    EXPECT_EQ(1u, c.ICROM_IIC2);
    EXPECT_EQ(0x2000u, c.unFlashSize);
    EXPECT_EQ(256u, c.ERASERSIZE);
    EXPECT_EQ(0x7A1060u, c.CHIP_ID);
    EXPECT_EQ(0, c.bHasXram);
    EXPECT_EQ(8u, c.INFO_SIZE);
    EXPECT_EQ(2u, c.IC_DPTR);          // "5" alone is no value
    EXPECT_STREQ("POMRA-51C", c.ICE_NAME);
    EXPECT_STREQ("OZ51F60_DV", c.FILE_ID);
    EXPECT_STREQ("NULL", c.VOL_SUGGEST_1);
    EXPECT_EQ(1u, c.EN_IAPWE);
    EXPECT_EQ(0u, c.ICWriteByteDelayTime);
}

// Each family chip's object after a load, field by field, against its checked-in dump in
// tests/chipdb/golden/<chip>.txt (format: ChipDump.h). After a deliberate change to what a load reads,
// rewrite the dumps and review their diff:
//   HX_UPDATE_GOLDEN=1 build/bin/chipdb_tests --gtest_filter='Family/ChipGoldenTest.*'
class ChipGoldenTest : public ChipDescriptionTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ChipGoldenTest, LoadMatchesTheCheckedInDump)
{
    const std::string chip = GetParam();
    const std::string golden = std::string(HX_SOURCE_DIR) + "/tests/chipdb/golden/" + chip + ".txt";
    ASSERT_EQ(1, Load(FamilyFile(chip)));
    const std::string dump = DumpChip(m_Chip, m_Session, m_Session.log);
    const char* pszUpdate = std::getenv("HX_UPDATE_GOLDEN");
    if (pszUpdate && *pszUpdate)
        WriteFile(golden, dump);
    EXPECT_EQ(ReadFile(golden), dump);
}

INSTANTIATE_TEST_SUITE_P(Family, ChipGoldenTest, ::testing::Values("OZ51F20", "OZ51F40", "OZ51F60"),
                         [](const auto& info) { return std::string(info.param); });

// Loading a second chip into the same object: what each load resets and what stays.
TEST_F(ChipDescriptionTest, ReloadKeepsAndResets)
{
    ASSERT_EQ(1, Load(FamilyFile("OZ51F40")));
    ASSERT_EQ(1, Load(FamilyFile("OZ51F20")));
    EXPECT_EQ(255u, m_Chip.IAPADDR);                  // reset: OZ51F20 has no [IAPADDR]
    EXPECT_EQ(2u, m_Chip.IapOptionIndex);
    EXPECT_EQ(1u, m_Chip.OnChipCRC16.bOnChipCrc16);   // stays from OZ51F40
    EXPECT_EQ(0x3FF7u, m_Chip.OnChipCRC16.HiAddr);

    ASSERT_EQ(1, Load(FamilyFile("OZ51F20")));
    EXPECT_EQ(1 + 2, m_Chip.ForceChipList.GetSize());   // kept across loads, each entry once
    EXPECT_EQ("OZ51F20", m_Chip.ForceChipList.GetAt(0).strName);   // OZ51F40's entry stays first

    ASSERT_EQ(1, Load(FamilyFile("OZ51F40")));
    EXPECT_STREQ("POMRA-51A", m_Chip.ICE_NAME);        // OZ51F40 has no [ICE_NAME]
    EXPECT_EQ(0x1F, m_Chip.LCD_ON);
    EXPECT_EQ(2, m_Chip.LCD_TYPE);
    EXPECT_EQ(1, m_Chip.bHasXramPlus);                 // stays, while its blocks are emptied
    EXPECT_EQ(0, m_Chip.XramPlusBlocks.GetSize());
    EXPECT_EQ(1, m_Chip.bChkSumSkip);
    EXPECT_EQ(2, m_Chip.SystemConfig.Nodes.GetSize());
    EXPECT_EQ(2, m_Chip.VBGCheckItems.GetSize());
    EXPECT_EQ(1, m_Chip.GetOptionMenuCount());
    EXPECT_STREQ("", Menu(1).szTitle);
    EXPECT_EQ(0, m_Chip.bHasIceModeMenu);
    EXPECT_EQ(0, m_Chip.CANTEDIT_SFR_NUM);             // "00" sets the count; the old list stays, unused
    EXPECT_EQ(3u, m_Chip.CANTEDIT_SFR.size());
    EXPECT_FALSE(m_Chip.IsCantEditSfr(0xF7));

    // bHasIapSize stays once seen.
    ASSERT_EQ(1, LoadText(Ozd("[MENU]\nOne\n")));
    EXPECT_EQ(1, m_Chip.bHasIapSize);
}

TEST_F(ChipDescriptionTest, MenuSectionsEdgeCases)
{
    ASSERT_EQ(1, LoadText(Ozd("[MENU]\nAlpha\nBeta\nGamma\nDelta\n.\nignored\n"
                              "[ITEM]\na\x01" "b\x01\nc\x01\x01" "d\nx\ny\n"
                              "[FIRST]\n2A0b\n"
                              "[DIPSWITCH]\n01 0C 00 04 08\nsw any text\n02 03 01 02\n")));
    EXPECT_EQ(4, m_Chip.GetOptionMenuCount());
    EXPECT_STREQ("01. Alpha", Menu(0).szTitle);
    EXPECT_STREQ("04. Delta", Menu(3).szTitle);
    EXPECT_EQ((std::vector<int>{2, 10, 0, 11}), std::vector<int>(m_Chip.FIRST + 1, m_Chip.FIRST + 5));
    EXPECT_EQ((std::vector<std::string>{"c", "d"}), ToVector(Menu(1).Choices));   // a run of separators is one
    EXPECT_EQ(2, Menu(1).nChoiceCount);
    EXPECT_EQ((std::vector<int>{0, 4, 8}), Values(Menu(0), 3));
    EXPECT_EQ(0, Menu(1).nByteIndex);                                    // the "sw" line
    EXPECT_EQ(-1, Menu(1).nMask);
    EXPECT_EQ((std::vector<int>{0, 0}), Values(Menu(1), 2));
    EXPECT_EQ(2, Menu(2).nByteIndex);                                    // the third line is menu 2's
    EXPECT_EQ(3, Menu(2).nMask);
    EXPECT_EQ(-1, Menu(3).nMask);

    // More menus than the block holds: 63 are kept, the record after them stays empty.
    std::string many = "[MENU]\n";
    for (int i = 0; i < 70; ++i)
        many += "Menu " + std::to_string(i) + "\n";
    ASSERT_EQ(1, LoadText(Ozd(many + "[DIPSWITCH]\n09 01 00 01\n05 01 00 01\n")));
    EXPECT_EQ(63, m_Chip.GetOptionMenuCount());
    EXPECT_STREQ("63. Menu 62", Menu(62).szTitle);
    EXPECT_STREQ("", Menu(63).szTitle);
    EXPECT_EQ(-1, Menu(0).nMask);              // byte index 9 lies beyond the option bytes
    EXPECT_EQ(5, Menu(1).nByteIndex);
    EXPECT_FALSE(m_Session.log.empty());
}

TEST_F(ChipDescriptionTest, KeyRulesOfTheFormat)
{
    const std::string xml =
        "<OnChipCRC16><HiAddr>0</HiAddr><LoAddr>0</LoAddr></OnChipCRC16>\n"
        "<SystemConfig><Node><Name>Far</Name><Location>8</Location></Node>"
        "<Node><Name>High bit</Name><Location>1</Location><StartBit>9</StartBit></Node>"
        "<Node><Name>Good</Name><Location>7</Location><StartBit>7</StartBit></Node></SystemConfig>\n"
        "<MaybeSwitchID><ForceChip ID=\"7A1001\">../evil</ForceChip><ForceChip ID=\"7A1002\">OZ51F40</ForceChip>"
        "</MaybeSwitchID>\n";
    ASSERT_EQ(1, Load(FamilyFile("OZ51F20")));
    ASSERT_EQ(1, LoadText(Ozd("[MENU]\nOnly\n[FLASHSIZE]\n8000\n[EEPROM_SIZE]\n00\n"
                              "[OPT_SIZE]\n0A\n[XRAM_SADDR_PLUS]\n8000 80FF 9000\n"
                              "[ICROM_DLTIME]\n20\n[ICROM_DLTIME_RETRY]\n1 30 5\n"
                              "[FILE_ID]\n..\\evil\n[CANTEDIT_SFR]\n03 81 D0\n",
                              xml)));
    EXPECT_EQ(0x7FF7u, m_Chip.OnChipCRC16.HiAddr);
    EXPECT_EQ(0x7FF6u, m_Chip.OnChipCRC16.unCRC16LoAddr);
    EXPECT_EQ(0u, m_Chip.OnChipCRC16.bOnChipCrc16);
    EXPECT_EQ(8u, m_Chip.OPT_SIZE);                        // at most 8 option bytes
    ASSERT_EQ(1, m_Chip.XramPlusBlocks.GetSize());         // the unpaired 9000 is ignored
    EXPECT_EQ(256u, m_Chip.XramPlusBlocks.GetPointerAt(0)->length);
    EXPECT_EQ(30u, m_Chip.ICROM_DLTIME);
    EXPECT_STREQ("", m_Chip.FILE_ID);                      // a path is no file name: not even the old one stays
    EXPECT_EQ((std::vector<BYTE>{0x81, 0xD0, 0xFF, 0xFF}), m_Chip.CANTEDIT_SFR);
    EXPECT_TRUE(m_Chip.IsCantEditSfr(0xD0));
    ASSERT_EQ(1, m_Chip.SystemConfig.Nodes.GetSize());    // nodes outside the option bytes are dropped
    EXPECT_EQ("Good", m_Chip.SystemConfig.Nodes.GetAt(0).Name);
    ASSERT_EQ(3, m_Chip.ForceChipList.GetSize());         // OZ51F20's two, then the plain name only
    EXPECT_EQ("OZ51F40", m_Chip.ForceChipList.GetAt(2).strName);

    ASSERT_EQ(1, LoadText(Ozd("[MENU]\nOnly\n[ICROM_DLTIME]\n20\n[ICROM_DLTIME_RETRY]\n2 30 5\n"
                              "[XRAM_SADDR_PLUS]\n80FF 8000 9000 A000\n")));
    EXPECT_EQ(20u, m_Chip.ICROM_DLTIME);
    EXPECT_EQ(0, m_Chip.XramPlusBlocks.GetSize());         // reversed and over-long ranges are refused

    // Addresses beyond the 64 KB code and XDATA spaces make the description unusable.
    for (const char* keys : {"[FLASHSIZE]\n10001\n", "[VECTOR]\nFFFC\n[VECTOR_SIZE]\n08\n", "[EADDR_ICE]\n10000\n",
                             "[XRAM_SADDR]\nFF00\n[XRAM_SIZE]\n0200\n", "[INFO_SIZE]\n81\n"}) {
        CIcInfo chip;
        chip.AttachSession(&m_Session);
        WriteFile(m_Dir / "far.ozd", Ozd(std::string("[MENU]\nOnly\n") + keys));
        EXPECT_EQ(0, LoadChipDescription(chip, m_Dir / "far.ozd")) << keys;
    }
    ASSERT_EQ(1, LoadText(Ozd("[MENU]\nOnly\n[FLASHSIZE]\n10000\n[OPT_SADDR]\n10000\n[INFO_SIZE]\n80\n")));
}

TEST_F(ChipDescriptionTest, FailuresLeaveNothingBehind)
{
    const std::string f60 = ReadFile(FamilyFile("OZ51F60"));
    const struct {
        std::string text;
        const char* why;
        const char* logged;
    } cases[] = {
        {Replaced(f60, "[MENU]", "[NOMENU]"), "no [MENU] key line", "refused: no [MENU] key line"},
        {Replaced(f60, "</ChipInfo>", ""), "malformed XML", "refused: missing, empty or not well-formed XML"},
        {"", "empty file", "refused: missing, empty or not well-formed XML"},
    };
    // Each refusal names the file and its reason in the log.
    auto lastLog = [&] { return m_Session.log.empty() ? std::string() : m_Session.log.back(); };
    for (const auto& c : cases) {
        EXPECT_EQ(0, LoadText(c.text)) << c.why;
        EXPECT_EQ(0, m_Chip.GetOptionMenuCount()) << c.why;
        EXPECT_NE(std::string::npos, lastLog().find(c.logged)) << c.why;
        EXPECT_NE(std::string::npos, lastLog().find("chip.ozd")) << c.why;
    }
    EXPECT_EQ(0, Load(""));
    EXPECT_EQ(0, Load(m_Dir / "missing.ozd"));
    EXPECT_NE(std::string::npos, lastLog().find("missing.ozd refused: missing"));

    // Enciphered descriptions (customised chip data): read through a plain copy that never stays.
    m_Session.m_Custom.bNameChange = 1;
    WriteFile(m_Dir / "ciphered.ozd", Encipher(ReadFile(FamilyFile("OZ51F20"))));
    ASSERT_EQ(1, Load(m_Dir / "ciphered.ozd"));
    EXPECT_EQ(0x7A1020u, m_Chip.CHIP_ID);
    EXPECT_EQ(9, m_Chip.GetOptionMenuCount());
    EXPECT_TRUE(FilesIn(m_Work.Path()).empty());
    for (const auto& c : cases) {
        WriteFile(m_Dir / "bad.ozd", Encipher(c.text));
        EXPECT_EQ(0, Load(m_Dir / "bad.ozd")) << c.why;
        EXPECT_TRUE(FilesIn(m_Work.Path()).empty()) << c.why;
    }
    EXPECT_EQ(0, Load(FamilyFile("OZ51F20")));   // a plain file does not decipher
    WriteFile(m_Dir / "wrongkey.ozd", Encipher(f60, "WrongKey"));
    EXPECT_EQ(0, Load(m_Dir / "wrongkey.ozd"));
    EXPECT_NE(std::string::npos, lastLog().find("wrongkey.ozd refused: it does not decipher"));
    EXPECT_TRUE(FilesIn(m_Work.Path()).empty());

    // A chip object that no session was attached to loads nothing.
    CIcInfo loose;
    EXPECT_EQ(0, LoadChipDescription(loose, FamilyFile("OZ51F20")));
}

TEST_F(ChipDescriptionTest, StringKeyOfAFileByName)
{
    char text[64] = "old";
    EXPECT_TRUE(FindKeyStringInFile(m_Session, FamilyFile("OZ51F40"), "[MAX_SYSFREQ]", text));
    EXPECT_STREQ("24M", text);
    WriteFile(m_Dir / "ciphered.ozd", Encipher(ReadFile(FamilyFile("OZ51F60"))));
    EXPECT_TRUE(FindKeyStringInFile(m_Session, m_Dir / "ciphered.ozd", "[MAX_SYSFREQ]", text));
    EXPECT_STREQ("8M", text);
    EXPECT_FALSE(FindKeyStringInFile(m_Session, m_Dir / "missing.ozd", "[MAX_SYSFREQ]", text));
    EXPECT_STREQ("8M", text);
    EXPECT_TRUE(FilesIn(m_Work.Path()).empty());

    EXPECT_TRUE(IsPlainChipName("OZ51F20_DV"));
    for (const char* bad : {"", "..", "a/b", "a\\b", "c:x", "a..b", "tab\there"})
        EXPECT_FALSE(IsPlainChipName(bad)) << bad;
    EXPECT_EQ("/d/lib/Option/X.ozd", ChipDescriptionPath("/d", "X"));
}
