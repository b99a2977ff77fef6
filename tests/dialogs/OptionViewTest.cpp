// The Smart Option dialog: one list per option menu, the rules matched by menu and choice texts at
// opening and on a change, and what OK stores (or refuses to).
#include <gtest/gtest.h>

#include <cstring>

#include "chipdb/IcInfo.h"
#include "core/session/COzmiInfo.h"
#include "core/session/ProjectPaths.h"
#include "dialogs/DialogFixture.h"
#include "dialogs/DialogLaunchers.h"
#include "dialogs/DlgOptionView.h"
#include "dialogs/OptionMenus.h"
#include "platform/ui/UiScript.h"

using namespace dialogtest;
using namespace platform::ui;

namespace {

// Menus of the sample chip: 0 ICE Mode, 1 Operating Voltage, 2 System Clock, 3 WDT, 4 LVR, 5 IAP
// data reserve range, 6 On Chip CRC16, 7 MOVC Lock, 8 Code Protect.
constexpr int kIceMode = 1280, kVoltage = 1281, kClock = 1282, kWdt = 1283, kIap = 1285, kCrc = 1286;

class OptionViewTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // The working bytes as the General page hands them over: the chip's ICE choices.
        const BYTE ice[kOptionBytes] = {0x0F, 0x03};
        std::memcpy(_gIcInfo.SYSCFG, ice, sizeof ice);
        const int first[] = {0, 2, 1, 1, 2, 1, 1, 1, 1, 1};
        std::memset(_gIcInfo.FIRST, 0, sizeof _gIcInfo.FIRST);
        std::memcpy(_gIcInfo.FIRST, first, sizeof first);
        std::memcpy(g_OzmiInfo.m_SysCfg, _gIcInfo.SYSCFG, sizeof g_OzmiInfo.m_SysCfg);
        std::memcpy(g_OzmiInfo.m_OptionBytes, _gIcInfo.FIRST, sizeof g_OzmiInfo.m_OptionBytes);
        g_OzmiInfo.m_bWdtEnabled = 0;
    }
    int Run(const std::string& script, std::function<void(Dialog&)> check = {})
    {
        SetScript(script);
        if (check)
            AppendScriptCall(check);
        AppendScript("cancel");
        const int result = RunSmartOptionDialog("OZ51F20");
        DropClosingCancel();
        return result;
    }
    std::vector<int> Selections(const Dialog& d) const
    {
        std::vector<int> sel;
        for (int id = kIceMode; d.HasControl(id); ++id)
            sel.push_back(d.GetCurSel(id));
        return sel;
    }
};

}  // namespace

TEST_F(OptionViewTest, OneListPerMenuWithTheCurrentChoice)
{
    Run("paint", [&](Dialog& d) {
        EXPECT_EQ(Selections(d), (std::vector<int>{1, 0, 0, 1, 0, 0, 0, 0, 0}));
        EXPECT_EQ(d.GetCount(kClock), 3);
        EXPECT_EQ(d.GetLBText(kWdt, 2), "Set SFR 0xF7 to enable/disable WDT");
        const auto& texts = d.LastPaint().Texts();
        ASSERT_EQ(texts.size(), 9u);
        EXPECT_EQ(texts[0].text, "01. ICE Mode : ");
        EXPECT_EQ(texts[1].color, RGB(0, 0, 255));  // Operating Voltage has no [DIPSWITCH] line
        EXPECT_EQ(texts[2].color, RGB(0, 0, 0));
        EXPECT_TRUE(texts[0].bTransparent);
        // OK and Cancel sit below the last row.
        EXPECT_EQ(d.GetItemRect(IDOK).top, d.GetItemRect(1288).top + 25 + 4);
        // The watchdog list is disabled while the chip forces the watchdog off and it is not on.
        EXPECT_FALSE(d.IsWindowEnabled(kWdt));
    });
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(OptionViewTest, AMissingChipDescriptionIsSaidFirst)
{
    SetScript("cancel");
    EXPECT_EQ(RunSmartOptionDialog("OZ51F99"), IDCANCEL);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "\" \" \"File does not exist!\\n " + gstrDriverFolder + "/lib/Option/OZ51F99.ozd\"");
    EXPECT_EQ(DialogsOpened(), std::vector<int>{IDD_OPTION_VIEW});
}

TEST_F(OptionViewTest, ChangesKeepDependentOptionsConsistent)
{
    Run("select 1285 1", [&](Dialog& d) {
        EXPECT_FALSE(d.Select(kCrc, 1));  // an IAP range excludes the on-chip CRC16...
        EXPECT_TRUE(d.IsWindowEnabled(kIap));
    });
    Run("select 1286 1", [&](Dialog& d) { EXPECT_FALSE(d.IsWindowEnabled(kIap)); });  // ...and the reverse
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("addresses 0x3FF6 and 0x3FF7"), std::string::npos) << boxes[0];
    ClearJournal();
    Run("select 1286 1; select 1286 0; select 1287 1; select 1284 1",
        [&](Dialog& d) { EXPECT_TRUE(d.IsWindowEnabled(kIap)); });
    boxes = Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[1].find("instruction for the code area"), std::string::npos) << boxes[1];
    EXPECT_NE(boxes[2].find(Text("LVRWarning00010")), std::string::npos);  // the LVR differs from the ICE default

    // On a chip of family 0x5840, 4-Wire forces the operating voltage to its second choice.
    _gIcInfo.CHIP_ID = 0x584000;
    Run("select 1280 0", [&](Dialog& d) {
        EXPECT_FALSE(d.IsWindowEnabled(kVoltage));
        EXPECT_EQ(d.GetCurSel(kVoltage), 1);
    });
    _gIcInfo.FIRST[1] = 1;  // opening on 4-Wire applies the same rule
    std::memcpy(g_OzmiInfo.m_OptionBytes, _gIcInfo.FIRST, sizeof g_OzmiInfo.m_OptionBytes);
    Run("", [&](Dialog& d) { EXPECT_FALSE(d.IsWindowEnabled(kVoltage)); });
}

TEST_F(OptionViewTest, OkStoresTheChoicesWithTheMasks)
{
    EXPECT_EQ(Run("select 1282 2; select 1287 1; box ok; ok"), IDOK);
    EXPECT_EQ(_gIcInfo.SYSCFG[0], 0x8F);
    EXPECT_EQ(_gIcInfo.SYSCFG[1], 0x43);
    EXPECT_EQ(_gIcInfo.FIRST[3], 3);
    EXPECT_EQ(_gIcInfo.FIRST[8], 2);
    EXPECT_EQ(_gIcInfo.FIRST[0], 0);
    EXPECT_EQ(std::memcmp(g_OzmiInfo.m_SysCfg, _gIcInfo.SYSCFG, kOptionBytes), 0);
    EXPECT_EQ(std::memcmp(g_OzmiInfo.m_OptionBytes, _gIcInfo.FIRST, sizeof _gIcInfo.FIRST), 0);
}

TEST_F(OptionViewTest, RulesThatCorrectOrRefuseTheChoices)
{
    // Low Voltage Reset Disable is not kept: a box, and the first choice is stored.
    EXPECT_EQ(Run("select 1284 1; box ok; ok"), IDOK);
    EXPECT_EQ(_gIcInfo.FIRST[5], 1);
    EXPECT_EQ(_gIcInfo.SYSCFG[1] & 0x03, 0x03);
    EXPECT_NE(Boxes().back().find(Text("LVREnable")), std::string::npos);

    // 5V mode after a row on 4-Wire: that row is stored as 5-Wire, its bit 4 cleared.
    ClearJournal();
    EXPECT_EQ(Run("select 1280 0; ok"), IDOK);
    EXPECT_EQ(_gIcInfo.FIRST[1], 2);
    EXPECT_EQ(_gIcInfo.SYSCFG[0] & 0x10, 0);
    EXPECT_NE(Boxes().back().find(Text("Use5V5Wire_0013")), std::string::npos);
    // A chip that allows 4-Wire with 5 V keeps the choice.
    _gIcInfo.Enable4WireUse5V = 1;
    EXPECT_EQ(Run("select 1280 0; ok"), IDOK);
    EXPECT_EQ(_gIcInfo.FIRST[1], 1);
    EXPECT_EQ(_gIcInfo.SYSCFG[0] & 0x10, 0x10);
}

TEST_F(OptionViewTest, ARefusedOkChangesNothing)
{
    g_OzmiInfo.m_bWdtEnabled = 1;
    BYTE syscfg[kOptionBytes];
    int first[kOptionMenuBlock];
    std::memcpy(syscfg, _gIcInfo.SYSCFG, sizeof syscfg);
    std::memcpy(first, _gIcInfo.FIRST, sizeof first);
    // The watchdog question answered No keeps the dialog open; Cancel then leaves everything as it was.
    EXPECT_EQ(Run("select 1283 2; select 1282 1; ok; box no", [](Dialog& d) { EXPECT_TRUE(d.IsOpen()); }), IDCANCEL);
    EXPECT_EQ(std::memcmp(syscfg, _gIcInfo.SYSCFG, sizeof syscfg), 0);
    EXPECT_EQ(std::memcmp(first, _gIcInfo.FIRST, sizeof first), 0);
    EXPECT_EQ(std::memcmp(syscfg, g_OzmiInfo.m_SysCfg, sizeof syscfg), 0);
    EXPECT_EQ(g_OzmiInfo.m_bWdtEnabled, 1);
    // Yes turns the watchdog flag off and stores the choice.
    EXPECT_EQ(Run("select 1283 2; ok; box yes"), IDOK);
    EXPECT_EQ(g_OzmiInfo.m_bWdtEnabled, 0);
    EXPECT_EQ(_gIcInfo.FIRST[4], 3);
    EXPECT_EQ(_gIcInfo.SYSCFG[1] & 0x30, 0x20);
}

TEST_F(OptionViewTest, AListWithoutAChoiceKeepsItsMenu)
{
    _gIcInfo.FIRST[3] = 7;  // past the clock's three choices: the list shows none
    _gIcInfo.SYSCFG[0] = 0x8F;
    std::memcpy(g_OzmiInfo.m_OptionBytes, _gIcInfo.FIRST, sizeof g_OzmiInfo.m_OptionBytes);
    std::memcpy(g_OzmiInfo.m_SysCfg, _gIcInfo.SYSCFG, sizeof g_OzmiInfo.m_SysCfg);
    AppendScriptCall([](Dialog& d) { EXPECT_EQ(d.GetCurSel(kClock), -1); });
    AppendScript("ok");
    EXPECT_EQ(RunSmartOptionDialog("OZ51F20"), IDOK);
    EXPECT_EQ(_gIcInfo.FIRST[3], 7);
    EXPECT_EQ(_gIcInfo.SYSCFG[0] & 0xC0, 0x80);
}

TEST_F(OptionViewTest, PromsgChipsGetTheirFirstChoiceBack)
{
    _gIcInfo.CHIP_ID = 0x582700;
    const BYTE orMask[kOptionBytes] = {0xF0, 0xE0};
    const BYTE andMask[kOptionBytes] = {0xFF, 0xE0};
    std::memcpy(_gIcInfo.OPT_MASK_O, orMask, sizeof orMask);
    std::memcpy(_gIcInfo.OPT_MASK_A, andMask, sizeof andMask);
    EXPECT_EQ(Run("ok"), IDOK);
    EXPECT_EQ(_gIcInfo.SYSCFG[0], 0xF0);
    EXPECT_EQ(_gIcInfo.SYSCFG[1], 0xFE);
    EXPECT_EQ(g_OzmiInfo.m_SysCfg[1], 0xFE);
    EXPECT_EQ(_gIcInfo.FIRST[2], 1);
    EXPECT_EQ(g_OzmiInfo.m_OptionBytes[2], 1);
    EXPECT_NE(Boxes().back().find("PROMSG : 16K/8K 1st"), std::string::npos);
}

TEST_F(OptionViewTest, MenusTheChipForcesOffAreDisabledAtOpening)
{
    // The clock menu renamed to hit each rule; PREAD, FRCPSC and WDT lists open while the watchdog is
    // on, the ICE Mode list never.
    struct Case {
        const char* clockTitle;
        int SystemConfigRecord::*flag;
        BYTE watchdog;
        int id;
        bool enabled;
    } cases[] = {
        {"03. PREAD", &SystemConfigRecord::PREADForceDisable, 0, kClock, false},
        {"03. PREAD", &SystemConfigRecord::PREADForceDisable, 1, kClock, true},
        {"03. FRCPSC", &SystemConfigRecord::FRCPSCForceDisable, 0, kClock, false},
        {"03. FRCPSC", &SystemConfigRecord::FRCPSCForceDisable, 1, kClock, true},
        {"03. PREAD", nullptr, 0, kClock, true},
        {"03. System Clock", &SystemConfigRecord::ICEMode4WireForceDisable, 1, kIceMode, false},
        {"03. System Clock", nullptr, 1, kIceMode, true},
    };
    for (const Case& c : cases) {
        {
            COptionMenuLock lock(_gIcInfo);
            std::snprintf(lock.Get()[2].szTitle, sizeof lock.Get()[2].szTitle, "%s", c.clockTitle);
        }
        SystemConfigRecord& config = _gIcInfo.SystemConfig;
        config.PREADForceDisable = config.FRCPSCForceDisable = config.ICEMode4WireForceDisable = 0;
        if (c.flag)
            config.*c.flag = 1;
        g_OzmiInfo.m_bWdtEnabled = c.watchdog;
        Run("", [&](Dialog& d) { EXPECT_EQ(d.IsWindowEnabled(c.id), c.enabled) << c.clockTitle << " " << c.id; });
    }
}

TEST_F(OptionViewTest, AChipWithoutMenusRefusesOkUntilCancel)
{
    {
        COptionMenuLock lock(_gIcInfo);
        lock.Get()[0].szTitle[0] = '\0';
    }
    BYTE syscfg[kOptionBytes];
    std::memcpy(syscfg, _gIcInfo.SYSCFG, sizeof syscfg);
    EXPECT_EQ(Run("ok",
                  [](Dialog& d) {
                      EXPECT_TRUE(d.IsOpen());
                      EXPECT_FALSE(d.HasControl(kIceMode));
                  }),
              IDCANCEL);
    EXPECT_EQ(std::memcmp(syscfg, _gIcInfo.SYSCFG, sizeof syscfg), 0);
}
