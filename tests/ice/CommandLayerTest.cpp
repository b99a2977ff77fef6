// The exact bytes of each command form, recorded on a fake drive.
#include <gtest/gtest.h>

#include <cstring>

#include "ice/IceTestSupport.h"
#include "platform/Clock.h"
#include "platform/ui/UiScript.h"

namespace {

class CommandLayerTest : public IceRecorderTest { };

}  // namespace

TEST_F(CommandLayerTest, CodeReadSendsTwoIdenticalReadsOfWholeBlocks)
{
    Connect();
    _gEVMode = eWtriterMode;
    std::vector<BYTE> buf(100 + 8, 0xEE);
    m_pRec->SetResponder([](const IceExchangeRecord& rec, BYTE* p) {
        if (rec.abCdb[6] == ICE_R_CODE && rec.abCdb[0] == ICE_DIR_READ)
            for (DWORD i = 0; i < rec.dwLen; ++i)
                p[i] = static_cast<BYTE>(i);
        return TRUE;
    });
    ASSERT_TRUE(m_Drv.COZ4710ICE_Control::API_ICE_ReadCodeAnyLen(g_hDev, buf.data(), 0x1234, 100, 12, FALSE));
    auto recs = m_pRec->Records();
    // The board's verdict on the second read follows it.
    ASSERT_EQ(CommandList(recs), "R6 R6 R3");
    recs.pop_back();
    for (const auto& r : recs) {
        EXPECT_EQ(Params(r), Bytes({0x12, 0x34, 0x00, 0x01, 0x24}));
        EXPECT_EQ(r.dwLen, 128u);
    }
    EXPECT_EQ(buf[99], 99);
    EXPECT_EQ(buf[100], 0xEE);  // nothing past the 100 bytes asked for
    // Length 0 sends nothing.
    m_pRec->Clear();
    EXPECT_TRUE(m_Drv.COZ4710ICE_Control::API_ICE_ReadCodeAnyLen(g_hDev, buf.data(), 0, 0, 12, FALSE));
    EXPECT_TRUE(m_pRec->Records().empty());
}

TEST_F(CommandLayerTest, CodeReadInIceModeWithWriterEntryOff)
{
    Connect();
    BYTE buf[4];
    // The entry is skipped but the link counts as writer mode.
    ASSERT_TRUE(m_Drv.COZ4710ICE_Control::API_ICE_ReadCodeAnyLen(g_hDev, buf, 0, 4, 12, FALSE));
    EXPECT_EQ(CommandList(m_pRec->Records()), "R6 R6 R3");
    EXPECT_EQ(_gEVMode, eWtriterMode);
    // With it on: area select and entry, each with the board's verdict (no reset: software reset is
    // off).
    _gEVMode = eIceMode;
    m_Drv.EnableEnterWriterMode(1);
    m_pRec->Clear();
    ASSERT_TRUE(m_Drv.COZ4710ICE_Control::API_ICE_ReadCodeAnyLen(g_hDev, buf, 0, 4, 12, FALSE));
    const auto recs = m_pRec->Records();
    EXPECT_EQ(CommandList(recs), "W14 R3 W1 R3 R6 R6 R3");
    EXPECT_EQ(recs[0].abCdb[7], 0);
    EXPECT_EQ(recs[2].abCdb[7], 40);
}

TEST_F(CommandLayerTest, RomTypeOneCodeReadReturnsToIceMode)
{
    Connect();
    BYTE buf[2];
    ASSERT_TRUE(m_Drv.COZ4710ICE_Control::API_ICE_ReadCodeAnyLen(g_hDev, buf, 0, 2, 1, FALSE));
    EXPECT_EQ(CommandList(m_pRec->Records()), "R6 R6 R3 W2 R3");
    EXPECT_EQ(_gEVMode, eIceMode);
}

TEST_F(CommandLayerTest, HardwareBreakLeavesWriterModeFirst)
{
    Connect();
    _gEVMode = eWtriterMode;
    ASSERT_TRUE(m_Drv.API_OZ4710_SetHWBreak(g_hDev));
    EXPECT_EQ(CommandList(m_pRec->Records()), "W2 R3 W3 R3");
    EXPECT_EQ(_gEVMode, eIceMode);
    EXPECT_EQ(nLastBreakOp, 1);
    // A failed enter ICE mode ends it there.
    _gEVMode = eWtriterMode;
    m_pRec->Clear();
    m_pRec->SetResponder([](const IceExchangeRecord& rec, BYTE*) { return rec.abCdb[6] != ICE_W_ENTER_ICE; });
    EXPECT_FALSE(m_Drv.API_OZ4710_ClearHWBreak(g_hDev));
    EXPECT_EQ(CommandList(m_pRec->Records()), "W2");
    EXPECT_EQ(_gEVMode, eWtriterMode);
}

TEST_F(CommandLayerTest, ReadPcZeroesItsBufferAndRereadsInIceMode)
{
    Connect();
    BYTE buf[64];
    std::memset(buf, 0x11, sizeof buf);
    m_pRec->SetResponder([](const IceExchangeRecord& rec, BYTE* p) {
        if (rec.abCdb[0] == ICE_DIR_READ) {
            p[9] = 0x34;
            p[10] = 0x12;
        }
        return TRUE;
    });
    _gEVMode = eWtriterMode;
    ASSERT_TRUE(m_Drv.API_OZ4710_ReadPC(g_hDev, buf));
    // The status block is run control's to judge: no error-code read follows it.
    EXPECT_EQ(CommandList(m_pRec->Records()), "W2 R3 W3 R3 R1");
    EXPECT_EQ(buf[9] | buf[10] << 8, 0x1234);
    EXPECT_EQ(buf[0], 0);
    m_pRec->SetResponder([](const IceExchangeRecord&, BYTE*) { return FALSE; });
    EXPECT_FALSE(m_Drv.API_OZ4710_ReadPC(g_hDev, buf));
    EXPECT_EQ(buf[9], 0);
}

TEST_F(CommandLayerTest, WriterEntrySwitchAndSoftwareReset)
{
    Connect();
    EXPECT_TRUE(m_Drv.API_OZ4710_EnterWriterMode(g_hDev, 40));
    EXPECT_TRUE(m_Drv.API_ICE_SetNVR(g_hDev, 1));
    EXPECT_TRUE(m_pRec->Records().empty());
    m_Drv.EnableEnterWriterMode(1);
    m_Drv.EnableSoftwareReset(1);
    // The error code after the entry is its verdict: 8 (the board's writer control) enters without a
    // reset, any other code is a refused entry, and so is a code that cannot be read (0xFF).
    struct Case {
        BYTE code;
        bool bEntered;
        const char* cmds;
    } cases[] = {{0, true, "W1 R3 W5 R3"}, {8, true, "W1 R3"}, {1, false, "W1 R3"}, {3, false, "W1 R3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        m_pRec->Clear();
        AnswerErrorCode(c.code);
        EXPECT_EQ(c.bEntered, m_Drv.API_OZ4710_EnterWriterMode(g_hDev, 40) != FALSE);
        EXPECT_EQ(CommandList(m_pRec->Records()), c.cmds);
        EXPECT_EQ(nLastWriterEntryCode, c.code);
    }
    m_pRec->Clear();
    m_pRec->SetResponder([](const IceExchangeRecord& rec, BYTE*) { return rec.abCdb[0] == ICE_DIR_WRITE; });
    EXPECT_FALSE(m_Drv.API_OZ4710_EnterWriterMode(g_hDev, 40));
    EXPECT_EQ(CommandList(m_pRec->Records()), "W1 R3");
    EXPECT_EQ(nLastWriterEntryCode, 0xFF);
    // The device-0 form always sends, with the board's verdict too.
    m_Drv.EnableEnterWriterMode(0);
    m_pRec->Clear();
    AnswerErrorCode(0);
    EXPECT_TRUE(m_Drv.API_OZ4710_EnterWriterMode(static_cast<BYTE>(10)));
    EXPECT_EQ(CommandList(m_pRec->Records()), "W1 R3");
}

TEST_F(CommandLayerTest, ResetShowsOneMessagePerFailedStepAndSaysItFailed)
{
    Connect();
    m_Session.texts = {{"ICEMsg_EnterICEModeFailed", "enter failed"},
                       {"ICEMsg_ChipResetFailed", "reset failed"},
                       {"ICEMsg_SetHardwareBreakFailed", "break failed"}};
    EXPECT_EQ(m_Drv.API_OZ4710_ResetTarget(), 0);
    // The hardware break goes before the chip reset too, so that the reset halts the target at 0 after a
    // run cleared the break.
    EXPECT_EQ(CommandList(m_pRec->Records()), "W2 R3 W3 R3 W5 R3 W3 R3");
    EXPECT_TRUE(BoxLines().empty());

    m_pRec->Clear();
    m_pRec->SetResponder([](const IceExchangeRecord&, BYTE*) { return FALSE; });
    EXPECT_EQ(m_Drv.API_OZ4710_ResetTarget(), 1);
    EXPECT_EQ(CommandList(m_pRec->Records()), "W2 W3 W5 W3");
    const auto boxes = BoxLines();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[0].find("enter failed"), std::string::npos);
    EXPECT_NE(boxes[2].find("break failed"), std::string::npos);

    // A board that stops answering: the steps after it fail at once and say nothing more.
    platform::ui::ClearJournal();
    m_pRec->Clear();
    m_pRec->SetResponder([](const IceExchangeRecord&, BYTE*) { return CIceRecorder::kLost; });
    EXPECT_EQ(m_Drv.API_OZ4710_ResetTarget(), 1);
    EXPECT_EQ(CommandList(m_pRec->Records()), "W2");
    EXPECT_TRUE(BoxLines().empty());
    EXPECT_TRUE(m_Drv.BoardLost(g_hDev));
}

TEST_F(CommandLayerTest, ParameterBytesCarryOverBetweenCommands)
{
    Connect();
    _gEVMode = eWtriterMode;
    BYTE buf[100];
    m_Drv.COZ4710ICE_Control::API_ICE_ReadCodeAnyLen(g_hDev, buf, 0x1234, 100, 12, FALSE);
    m_pRec->Clear();
    BYTE x[10];
    ASSERT_TRUE(m_Drv.COZ4710ICE_Control::API_ICE_ReadXRAM(g_hDev, x, 0x0200, 10));
    const auto recs = m_pRec->Records();
    ASSERT_EQ(CommandList(recs), "R7 R3");
    // The XRAM read sets address and memory length; byte 9 is still the code read's.
    EXPECT_EQ(Params(recs[0]), Bytes({0x02, 0x00, 0x00, 0x00, 10}));
    EXPECT_EQ(recs[0].abCdb[9], 0x00);
    EXPECT_EQ(recs[0].dwLen, 64u);
    m_Drv.API_ICE_SetClrBP(g_hDev, 0x0100, 0xA5);
    m_pRec->Clear();
    m_Drv.COZ4710ICE_Control::API_ICE_ReadXRAM(g_hDev, x, 0x0200, 10);
    ASSERT_EQ(CommandList(m_pRec->Records()), "R7 R3");
    EXPECT_EQ(m_pRec->Records()[0].abCdb[9], 0x00);  // read and write blocks are separate
    m_pRec->Clear();
    m_Drv.API_ICE_SetRetroCode(g_hDev, 0x12);
    EXPECT_EQ(m_pRec->Records()[0].abCdb[7], 0x01);  // left there by the breakpoint's address
    EXPECT_EQ(m_pRec->Records()[0].abCdb[8], 0x00);
    EXPECT_EQ(m_pRec->Records()[0].abCdb[9], 0x12);
}

TEST_F(CommandLayerTest, MemoryTransfersMoveExactlyTheCallersBytes)
{
    Connect();
    m_pRec->SetResponder([](const IceExchangeRecord& rec, BYTE* p) {
        if (rec.abCdb[0] == ICE_DIR_READ && rec.abCdb[6] != ICE_R_ERR_CODE)
            std::memset(p, 0x77, rec.dwLen);
        return TRUE;
    });
    std::vector<BYTE> buf(16, 0xEE);
    ASSERT_TRUE(m_Drv.API_ICE_ReadIRAM(g_hDev, buf.data(), 0x20, 10));
    EXPECT_EQ(buf[9], 0x77);
    EXPECT_EQ(buf[10], 0xEE);
    std::vector<BYTE> one(2, 0xEE);
    ASSERT_TRUE(m_Drv.API_ICE_ReadEEProm(g_hDev, one.data(), 0x0100, 1));
    EXPECT_EQ(one, (std::vector<BYTE>{0x77, 0xEE}));
    // A 14-byte write sends one zero-padded block, not the 50 bytes that follow the source.
    m_pRec->Clear();
    std::vector<BYTE> src(14, 0x42);
    ASSERT_TRUE(m_Drv.API_ICE_WriteIRAM(g_hDev, src.data(), 0x02, 14));
    const auto recs = m_pRec->Records();
    ASSERT_EQ(CommandList(recs), "W10 R3");
    EXPECT_EQ(Params(recs[0]), Bytes({0, 0x02, recs[0].abCdb[9], 0, 14}));
    ASSERT_EQ(recs[0].vecOut.size(), 64u);
    EXPECT_EQ(recs[0].vecOut[13], 0x42);
    EXPECT_EQ(recs[0].vecOut[14], 0x00);
}

TEST_F(CommandLayerTest, LongMemoryTransfersAreSplitNotCutShort)
{
    Connect();
    std::vector<BYTE> buf(16384);
    ASSERT_TRUE(m_Drv.COZ4710ICE_Control::API_ICE_ReadXRAM(g_hDev, buf.data(), 0x1000, 16384));
    const auto recs = m_pRec->Records();
    // Each command with the board's verdict on it.
    ASSERT_EQ(CommandList(recs), "R7 R3 R7 R3");
    EXPECT_EQ(Params(recs[0], 7, 8), Bytes({0x10, 0x00}));
    EXPECT_EQ(recs[0].abCdb[10], 255);
    EXPECT_EQ(recs[0].dwLen, 255u * 64);
    EXPECT_EQ(Params(recs[2], 7, 8), Bytes({0x4F, 0xC0}));
    EXPECT_EQ(recs[2].abCdb[10], 1);
    EXPECT_EQ(recs[2].dwLen, 64u);
}

TEST_F(CommandLayerTest, RomPagesRefuseLengthsOneCommandCannotCover)
{
    Connect();
    std::vector<BYTE> buf(65536 + 256);
    for (UINT len : {0u, 100u, 300u, 65536u, 65280u + 256u}) {
        SCOPED_TRACE(len);
        EXPECT_FALSE(m_Drv.COZ4710ICE_Control::API_OZ4710_ReadROM(g_hDev, buf.data(), len, 3, FALSE));
        EXPECT_FALSE(m_Drv.API_OZ4710_WriteROM(buf.data(), len, 3));
    }
    EXPECT_TRUE(m_pRec->Records().empty());
    ASSERT_TRUE(m_Drv.COZ4710ICE_Control::API_OZ4710_ReadROM(g_hDev, buf.data(), 512, 3, FALSE));
    const auto recs = m_pRec->Records();
    EXPECT_EQ(CommandList(recs), "R0");
    EXPECT_EQ(recs.back().abCdb[8], 2);
    EXPECT_EQ(_gEVMode, eWtriterMode);
}

TEST_F(CommandLayerTest, RomWriteOfTypeOneErasesItsLength)
{
    Connect();
    std::vector<BYTE> data(0x1000, 0x55);
    ASSERT_TRUE(m_Drv.API_OZ4710_WriteROM(data.data(), 0x1000, 1));
    const auto recs = m_pRec->Records();
    EXPECT_EQ(CommandList(recs), "W1 R3 W17 R3 W17 R3 W0");
    EXPECT_EQ(recs[0].abCdb[7], 10);
    EXPECT_EQ(recs[2].abCdb[7], 0);
    EXPECT_EQ(recs[4].abCdb[7], 8);
    EXPECT_EQ(recs[6].abCdb[8], 16);
    EXPECT_EQ(recs[6].vecOut, data);
}

TEST_F(CommandLayerTest, SetIceTypeFlagByte)
{
    Connect();
    ASSERT_TRUE(m_Drv.COZ4710ICE_Control::API_ICE_SetICEType(g_hDev, 14, 30, 2, 1, 1, 0, 1));
    auto recs = m_pRec->Records();
    ASSERT_EQ(CommandList(recs), "W15 R3");
    auto r = recs[0];
    EXPECT_EQ(Params(r, 6, 9), Bytes({15, 14, 30, 0x01 | 0x02 | 0x04 | 0x10}));
    EXPECT_EQ(r.abCdb[12], 0);
    EXPECT_EQ(m_Drv.GetWaitPowerOn(), 30);
    // The driver object's form goes on its own block with the extra byte.
    m_pRec->Clear();
    m_Drv.API_ICE_SetICEType(14, 0, 0, 0, 0, 1, 0, 7);
    r = m_pRec->Records()[0];
    EXPECT_EQ(Params(r, 6, 9), Bytes({15, 14, 0, 0x02 | 0x08}));
    EXPECT_EQ(r.abCdb[12], 7);
}

TEST_F(CommandLayerTest, VersionQueryAndLaterStatusRead)
{
    Connect();
    m_pRec->SetResponder([](const IceExchangeRecord& rec, BYTE* p) {
        if (rec.abCdb[0] == ICE_DIR_READ && rec.abCdb[6] == ICE_R_CTRL_STATUS) {
            if (rec.abCdb[7] == ICE_VERSION_ECHO[0] && rec.abCdb[8] == ICE_VERSION_ECHO[1]) {
                p[0] = 0xB9;
                p[1] = 0x03;
                p[2] = rec.abCdb[7];
                p[3] = rec.abCdb[8];
            } else {
                p[0] = 0x40;
            }
        }
        return TRUE;
    });
    std::string text;
    ASSERT_TRUE(m_Drv.API_ICE_ReadFWVersion(g_hDev, text));
    EXPECT_EQ(text, "3.b9");
    EXPECT_EQ(g_strFWVersion, "V3.b9\n");
    // The next status read is a status read, not another version query.
    EXPECT_EQ(m_Drv.API_ICE_GetICECtrlStatus(g_hDev), 0x40);
    // No echo: the message, and the caller's text stays.
    m_pRec->SetResponder([](const IceExchangeRecord&, BYTE*) { return TRUE; });
    text = "keep";
    EXPECT_FALSE(m_Drv.API_ICE_ReadFWVersion(g_hDev, text));
    EXPECT_EQ(text, "keep");
    EXPECT_EQ(g_strFWVersion, "F/W Version:\n");
    ASSERT_EQ(BoxLines().size(), 1u);
    EXPECT_NE(BoxLines()[0].find("There is a latest FW version, please update!!"), std::string::npos);
}

TEST_F(CommandLayerTest, StatusReadsGiveFFWhenTheTransferFails)
{
    Connect();
    m_pRec->SetResponder([](const IceExchangeRecord&, BYTE*) { return FALSE; });
    EXPECT_EQ(m_Drv.API_ICE_GetICEErrCode(g_hDev), 0xFF);
    EXPECT_EQ(m_Drv.API_ICE_GetICECtrlStatus(g_hDev), 0xFF);
    EXPECT_EQ(m_Drv.API_ICE_GetICEErrCode(), 0xFF);
}

TEST_F(CommandLayerTest, BreakpointByteSettlesForTheSessionsSetting)
{
    Connect();
    platform::FakeClock clock;
    platform::ScopedClock scoped(clock);
    m_Session.unSettle = 3;
    // The board holds what it was given; the byte read back from code is its verdict.
    BYTE byCode = 0;
    m_pRec->SetResponder([&](const IceExchangeRecord& rec, BYTE* p) {
        if (rec.abCdb[0] == ICE_DIR_WRITE && rec.abCdb[6] == ICE_W_SET_CLR_BP)
            byCode = rec.abCdb[9];
        if (rec.abCdb[0] == ICE_DIR_READ && rec.abCdb[6] == ICE_R_CODE_ICE)
            p[0] = byCode;
        return TRUE;
    });
    ASSERT_TRUE(m_Drv.API_ICE_SetClrBP(g_hDev, 0x0456, 0xA5));
    EXPECT_GE(clock.NowNs(), 3'000'000);
    const auto recs = m_pRec->Records();
    ASSERT_EQ(CommandList(recs), "W8 R8");
    EXPECT_EQ(Params(recs[0], 7, 9), Bytes({0x04, 0x56, 0xA5}));
    EXPECT_EQ(Params(recs[1], 7, 11), Bytes({0x04, 0x56, recs[1].abCdb[9], 0, 1}));
    // A board that acknowledges the byte but leaves another there refused it.
    m_pRec->SetResponder([](const IceExchangeRecord&, BYTE*) { return TRUE; });
    EXPECT_FALSE(m_Drv.API_ICE_SetClrBP(g_hDev, 0x0456, 0xA5));
    EXPECT_FALSE(m_Drv.API_ICE_SetClrBP(0x0456, 0xA5));
}
