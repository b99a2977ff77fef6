// The HID driver object: it serves through the writer-mode link when the board's HID interfaces open
// and falls back to the storage transport when they do not.
#include "ice/dormant/HidIceDriver.h"
#include "ice/FakeHid.h"
#include "ice/IceTestSupport.h"
#include "ice/SharedDeviceTable.h"
#include "ice/dormant/HidDevice.h"
#include "platform/ui/UiScript.h"

namespace {

// Each test starts from reset globals, a private shared-memory prefix and an empty UI script and
// journal. It has a recorder transport offering one storage board on drive E, and the fake HID
// backend is installed through m_scope; StartOverHid moves a test onto the HID link.
class HidIceDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetIceGlobals();
        UsePrivateSharedMemory();
        platform::ui::ClearScript();
        platform::ui::ClearJournal();
        m_pRec = std::make_shared<CIceRecorder>(std::vector<CIceRecorder::FakeDrive>{{'E', "TST-ICE1"}});
        IceLibSetTransport(m_pRec);
        m_Drv.AttachSession(&m_Session);
    }
    void TearDown() override
    {
        // The target is stopped first, while the HID device and the transport are still in place,
        // and only then are they closed and detached.
        m_Drv.API_OZ4710_StopTarget();
        g_HidDevice.Close();
        IceLibSetTransport(nullptr);
        SharedDeviceTable().Detach();
    }
    void StartOverHid()
    {
        // A data interface and a command interface are what make Init choose the HID link, so
        // GetHidMode reads 1; Init's own exchanges are then cleared so each test's trail starts
        // with its own calls.
        m_fake.interfaces = {CFakeHidBackend::BoardData("/hid/0"), CFakeHidBackend::BoardCommand("/hid/1")};
        ASSERT_EQ(m_Drv.API_OZ4710_Init(1), 0);
        ASSERT_EQ(m_Drv.GetHidMode(), 1);
        m_fake.exchanges.clear();
    }

    CFakeHidBackend m_fake;
    // Declared after m_fake because members are built in declaration order and the scope refers to
    // m_fake; for the same reason it is destroyed before m_fake.
    platform::hid::ScopedBackend m_scope{m_fake};
    std::shared_ptr<CIceRecorder> m_pRec;
    CTestSession m_Session;
    CHidIceDriver m_Drv;
};

}  // namespace

TEST_F(HidIceDriverTest, WithoutTheHidInterfacesTheStorageBoardServes)
{
    // The fake backend has no interfaces here, so the single enumeration finds nothing and Init
    // falls back to the storage board.
    ASSERT_EQ(m_Drv.API_OZ4710_Init(1), 0);
    EXPECT_EQ(m_Drv.GetHidMode(), 0);
    EXPECT_EQ(m_fake.nEnumerations, 1);
    // The device choice sent the chip's ICE type to the board it found, by that board's handle.
    EXPECT_NE(CommandList(m_pRec->Records()).find("W15"), std::string::npos);

    m_pRec->Clear();
    BYTE buf[100];
    // 100 bytes span two 64-byte blocks, giving two R6 transfers and then one R3, all addressed to
    // drive E and none to the HID backend.
    ASSERT_TRUE(m_Drv.API_ICE_ReadCodeAnyLen(buf, 0x1234, 100, 3, FALSE));
    EXPECT_EQ(CommandList(m_pRec->Records()), "R6 R6 R3");
    EXPECT_TRUE(m_pRec->Records()[0].byKey == 'E');
    EXPECT_TRUE(m_fake.exchanges.empty());

    m_pRec->Clear();
    EXPECT_TRUE(m_Drv.API_OZ4710_EnterICEMode(g_hDev));
    EXPECT_EQ(CommandList(m_pRec->Records()), "W2 R3");
    m_Drv.API_OZ4710_StopTarget();

    // Neither transport: no device.
    m_pRec = std::make_shared<CIceRecorder>(std::vector<CIceRecorder::FakeDrive>{});
    IceLibSetTransport(m_pRec);
    EXPECT_EQ(m_Drv.API_OZ4710_Init(0), 1);
    std::string text;
    EXPECT_FALSE(m_Drv.GetFWVersionText(text));
    EXPECT_EQ(text, "No Device");
}

TEST_F(HidIceDriverTest, OverHidTheOperationsGoThroughTheLink)
{
    m_Session.params.bDelayMode = 1;
    StartOverHid();
    EXPECT_TRUE(m_pRec->Records(true).empty());

    // Only headers whose byte 7 is 0x86 or 0x84 get data; every other exchange gets an empty
    // reply.
    m_fake.fnReply = [](const std::array<BYTE, 8>& h) {
        std::vector<BYTE> reply;
        if (h[7] == 0x86)
            reply.assign(64, 0x3C);
        if (h[7] == 0x84) {
            reply.assign(64, 0);
            std::memcpy(reply.data(), "3.c1", 4);
        }
        return reply;
    };
    BYTE buf[4] = {};
    // The final TRUE selects the NVR area, which the driver records in g_nWriterNvrFlag and which
    // adds an area exchange ahead of the sub-mode entry and the read.
    ASSERT_TRUE(m_Drv.API_ICE_ReadCodeAnyLen(buf, 0x0100, 4, 3, TRUE));
    EXPECT_EQ(g_nWriterNvrFlag, 1);
    EXPECT_EQ(m_fake.HeaderTrail(), "0e/01 01/18 86/01");
    EXPECT_EQ(buf[3], 0x3C);

    m_fake.exchanges.clear();
    ASSERT_TRUE(m_Drv.API_ICE_SetICEType(g_hDev.load(), 14, 5, 1, 0, 1, 1, 0, 7));
    ASSERT_EQ(m_fake.exchanges.size(), 1u);
    const auto& h = m_fake.exchanges[0].header;
    // The type and its argument land unchanged in header bytes 2 and 3; the remaining four bytes
    // are built from the flag arguments.
    EXPECT_EQ(std::vector<BYTE>(h.begin() + 2, h.end()), (std::vector<BYTE>{14, 5, 0x0D, 0, 0, 0x0F}));

    m_fake.exchanges.clear();
    BYTE abCode[300];
    EXPECT_TRUE(m_Drv.API_OZ4710_EnterICEMode(nullptr));
    EXPECT_TRUE(m_Drv.API_OZ4710_ResetNoBreak(nullptr));
    EXPECT_TRUE(m_Drv.API_ICE_ReadEEProm(nullptr, abCode, 0x0100, 300));
    // Null handles are accepted on the HID link, and the 300-byte EEPROM read still shows as a
    // single exchange in the trail.
    EXPECT_EQ(m_fake.HeaderTrail(), "02/00 0d/00 88/01");

    std::string text;
    EXPECT_TRUE(m_Drv.GetFWVersionText(text));
    EXPECT_EQ(text, "3.c1");
    // The text read by GetFWVersionText is kept and returned again by FWVersionText.
    EXPECT_EQ(m_Drv.FWVersionText(), "3.c1");
    EXPECT_TRUE(m_pRec->Records(true).empty());
}

TEST_F(HidIceDriverTest, CodeWritesChooseTheChipsWriterControlPair)
{
    // All four writer control pairs are enabled with distinct values, 0x41 to 0x44, so the trail
    // shows which pair each case picked.
    for (int i = 0; i < 4; ++i)
        m_Session.params.SETCTRL_VALUE[i] = {1, static_cast<DWORD>(0x41 + i)};
    StartOverHid();
    const BYTE data[2] = {1, 2};
    // Delay mode 1 picks a different pair from modes 0 and 2, which pick the same one, and the NVR
    // area puts an area exchange before the sub-mode entry.
    const struct {
        BYTE bDelayMode;
        BOOL bNvr;
        const char* pszTrail;
    } cases[] = {{1, FALSE, "01/41 06/00"},
                 {1, TRUE, "0e/01 01/53 06/00"},
                 {0, TRUE, "0e/01 01/54 06/00"},
                 {0, FALSE, "01/42 06/00"},
                 {2, FALSE, "01/42 06/00"}};
    for (const auto& c : cases) {
        m_fake.exchanges.clear();
        ASSERT_TRUE(m_Drv.API_ICE_WriteCodeAnyLen(data, 0x0010, 2, 0x4000, 3, c.bNvr, c.bDelayMode));
        EXPECT_EQ(m_fake.HeaderTrail(), c.pszTrail) << int(c.bDelayMode) << c.bNvr;
    }
    // Disabled pairs: the ROM type's own sub-mode.
    m_Session.params.SETCTRL_VALUE[1].byEnable = 0;
    m_fake.exchanges.clear();
    ASSERT_TRUE(m_Drv.API_ICE_WriteCodeAnyLen(data, 0x0010, 2, 0x4000, 3, FALSE, 0));
    EXPECT_EQ(m_fake.HeaderTrail(), "01/00 06/00");
    // An area flag other than 0 or 1 does nothing.
    m_fake.exchanges.clear();
    EXPECT_FALSE(m_Drv.API_ICE_WriteCodeAnyLen(data, 0x0010, 2, 0x4000, 3, 2, 0));
    EXPECT_TRUE(m_fake.exchanges.empty());
    EXPECT_TRUE(m_pRec->Records(true).empty());
}

TEST_F(HidIceDriverTest, ResetGoesOnPastFailuresAndEndsInIceMode)
{
    StartOverHid();
    _gEVMode = eWtriterMode;
    // Starting from writer mode, the reset sends three exchanges, returns 0 and leaves the mode
    // flag at eIceMode without showing any message box.
    EXPECT_EQ(m_Drv.API_OZ4710_ResetTarget(), 0);
    EXPECT_EQ(m_fake.HeaderTrail(), "02/00 05/00 03/00");
    EXPECT_EQ(_gEVMode.load(), eIceMode);
    EXPECT_TRUE(BoxLines().empty());

    // With every HID write failing, the reset still returns 0 and still reaches eIceMode: each
    // failing step shows its own box, three in all, and the sequence carries on past it.
    m_fake.writeMode = CFakeHidBackend::Mode::Fail;
    _gEVMode = eWtriterMode;
    EXPECT_EQ(m_Drv.API_OZ4710_ResetTarget(), 0);
    const auto boxes = BoxLines();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[0].find("Enter ICE mode failed!"), std::string::npos);
    EXPECT_NE(boxes[2].find("Set hardware break failed!"), std::string::npos);
    EXPECT_EQ(_gEVMode.load(), eIceMode);
}
