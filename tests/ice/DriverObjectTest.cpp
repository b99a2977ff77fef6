// The driver object's code transfers, unlock, version text and the chosen-board rules.
#include <gtest/gtest.h>

#include <cstring>

#include "common/LogFile.h"
#include "ice/IceTestSupport.h"
#include "platform/TempFolder.h"
#include "platform/TextFile.h"
#include "platform/ui/UiScript.h"

namespace {

// Each case drives the driver object m_Drv through the IceRecorderTest fixture: Connect() opens a
// board, m_pRec records every exchange with the board, and CommandList, CommandName and Params
// turn those records into short text or byte lists for the checks. A responder set on the recorder
// stands in for the board's answers, and AnswerErrorCode fixes the verdict that the R3 reads
// return. Message boxes are checked through BoxLines. The globals nIceState, _gEVMode and g_hDev
// are shared with the driver, so some cases set them directly to put the driver in a given state
// before a call.
class DriverObjectTest : public IceRecorderTest { };

// Answers code reads with bytes equal to the low byte of their address.
void AnswerCodeWithAddresses(CIceRecorder& rec)
{
    rec.SetResponder([](const IceExchangeRecord& r, BYTE* p) {
        // abCdb[8] is the low address byte and abCdb[7] the high one, as the Params checks below
        // show, so a 4-byte read at 0x0100 is answered 00 01 02 03.
        if (r.abCdb[0] == ICE_DIR_READ && r.abCdb[6] == ICE_R_CODE)
            for (DWORD i = 0; i < r.dwLen; ++i)
                p[i] = static_cast<BYTE>(r.abCdb[8] + i);
        return TRUE;
    });
}

}  // namespace

TEST_F(DriverObjectTest, CodeWriteRefusedWhileRunControlHoldsTheTarget)
{
    Connect();
    BYTE data[4] = {1, 2, 3, 4};
    // State 4 stands for run control holding the target, so the write is refused before anything
    // is sent.
    nIceState = 4;
    EXPECT_FALSE(m_Drv.API_ICE_WriteCodeAnyLen(data, 0, 4, 0x4000, 12, FALSE, 0));
    nIceState = 0;
    // A zero length is refused as well, even once the state is cleared.
    EXPECT_FALSE(m_Drv.API_ICE_WriteCodeAnyLen(data, 0, 0, 0x4000, 12, FALSE, 0));
    EXPECT_TRUE(m_pRec->Records().empty());
}

TEST_F(DriverObjectTest, OptionWordMovesOneByteUnlessBothAreAskedFor)
{
    m_Session.params.OPT_SADDR = 0x3FF8;
    Connect();
    _gEVMode = eWtriterMode;
    BYTE data[2] = {0xAA, 0xBB};
    ASSERT_TRUE(m_Drv.API_ICE_WriteCodeAnyLen(data, 0x3FF8, 2, 0x4000, 12, FALSE, 0));
    auto recs = m_pRec->Records();
    ASSERT_EQ(CommandName(recs[0]), "W6");
    // Writing 2 bytes at the option start 0x3FF8 sends only the second byte: address 0x3FF9,
    // length 1, data 0xBB.
    EXPECT_EQ(Params(recs[0]), Bytes({0x3F, 0xF9, 0, 0, 1}));
    EXPECT_EQ(recs[0].vecOut[0], 0xBB);
    // Any other address, or the switch on: both bytes.
    for (int i = 0; i < 2; ++i) {
        m_pRec->Clear();
        if (i == 1)
            m_Drv.EnableWriteSystemConfig2Byte(1);
        // In round 0 the address is not the option start; in round 1 it is, but the two-byte
        // switch is on.
        ASSERT_TRUE(m_Drv.API_ICE_WriteCodeAnyLen(data, i == 0 ? 0x3FF6 : 0x3FF8, 2, 0x4000, 12, FALSE, 0));
        // abCdb[11] holds the length, so 2 means both bytes went out.
        EXPECT_EQ(m_pRec->Records()[0].abCdb[11], 2);
    }
    // Reads follow the same rule.
    m_Drv.EnableWriteSystemConfig2Byte(0);
    m_pRec->Clear();
    BYTE back[2] = {0, 0};
    ASSERT_TRUE(m_Drv.API_ICE_ReadCodeAnyLen(back, 0x3FF8, 2, 12, FALSE));
    EXPECT_EQ(Params(m_pRec->Records()[0]), Bytes({0x3F, 0xF9, 0, 0, 1}));
}

TEST_F(DriverObjectTest, WordAlignedWritesFillFromTheChip)
{
    Connect();
    _gEVMode = eWtriterMode;
    AnswerCodeWithAddresses(*m_pRec);
    BYTE three[3] = {0xA1, 0xA2, 0xA3};
    ASSERT_TRUE(m_Drv.API_ICE_WriteCodeAnyLen(three, 0x0101, 3, 0x8000, 14, FALSE, 0));
    auto recs = m_pRec->Records();
    // The fill read's verdict comes before its byte is written back.
    ASSERT_EQ(CommandList(recs), "R6 R3 W6 R3");
    // For type 14 the start 0x0101 is rounded down to 0x0100, and a 2-byte fill read fetches the
    // chip's byte there.
    EXPECT_EQ(Params(recs[0]), Bytes({0x01, 0x00, 0, 0, 2}));
    EXPECT_EQ(Params(recs[2]), Bytes({0x01, 0x00, 0, 0, 4}));
    // The write covers 4 bytes from 0x0100: the chip's 0x00 from the responder, then A1 A2 A3. The
    // end at 0x0104 is even, so no second fill is read.
    EXPECT_EQ(std::vector<BYTE>(recs[2].vecOut.begin(), recs[2].vecOut.begin() + 5),
              Bytes({0x00, 0xA1, 0xA2, 0xA3, 0}));
    m_pRec->Clear();
    BYTE two[2] = {0xB1, 0xB2};
    ASSERT_TRUE(m_Drv.API_ICE_WriteCodeAnyLen(two, 0x0101, 2, 0x8000, 24, FALSE, 0));
    recs = m_pRec->Records();
    // Type 24 with both ends odd reads twice, at 0x0100 and at 0x0102, and writes 00 B1 B2 03,
    // where 03 is the second answered byte of the read at 0x0102.
    ASSERT_EQ(CommandList(recs), "R6 R3 R6 R3 W6 R3");
    EXPECT_EQ(Params(recs[0], 7, 8), Bytes({0x01, 0x00}));
    EXPECT_EQ(Params(recs[2], 7, 8), Bytes({0x01, 0x02}));
    EXPECT_EQ(std::vector<BYTE>(recs[4].vecOut.begin(), recs[4].vecOut.begin() + 4), Bytes({0x00, 0xB1, 0xB2, 0x03}));
    // Other types write what they were given.
    m_pRec->Clear();
    ASSERT_TRUE(m_Drv.API_ICE_WriteCodeAnyLen(two, 0x0101, 2, 0x8000, 12, FALSE, 0));
    EXPECT_EQ(CommandList(m_pRec->Records()), "W6 R3");
    // A fill read the board refuses writes nothing: its zeros would replace the chip's byte.
    m_pRec->Clear();
    AnswerErrorCode(3);
    EXPECT_FALSE(m_Drv.API_ICE_WriteCodeAnyLen(two, 0x0101, 2, 0x8000, 24, FALSE, 0));
    EXPECT_EQ(CommandList(m_pRec->Records()), "R6 R3");
}

TEST_F(DriverObjectTest, WriterEntriesOfCodeWrites)
{
    Connect();
    m_Drv.EnableEnterWriterMode(1);
    BYTE data[4] = {};
    // Types 29 and 32 enter sub-mode 40.
    ASSERT_TRUE(m_Drv.API_ICE_WriteCodeAnyLen(data, 0, 4, 0x2000, 29, FALSE, 0));
    auto recs = m_pRec->Records();
    // Writer mode is entered first (W14, then W1 with sub-mode 40 in abCdb[7]), and the link stays
    // in writer mode afterwards.
    ASSERT_EQ(CommandList(recs), "W14 R3 W1 R3 W6 R3");
    EXPECT_EQ(recs[2].abCdb[7], 40);
    EXPECT_EQ(_gEVMode, eWtriterMode);
    // An NVR write leaves the link in ICE mode: the next one enters writer mode again.
    _gEVMode = eIceMode;
    for (int i = 0; i < 2; ++i) {
        m_pRec->Clear();
        // The TRUE argument marks an NVR write. Because the mode is back to ICE after each one,
        // both rounds send the full writer entry again.
        ASSERT_TRUE(m_Drv.API_ICE_WriteCodeAnyLen(data, 0, 4, 0x100, 12, TRUE, 0));
        EXPECT_EQ(CommandList(m_pRec->Records()), "W14 R3 W1 R3 W6 R3");
        EXPECT_EQ(_gEVMode, eIceMode);
    }
}

TEST_F(DriverObjectTest, EraseCountsAtFullWidth)
{
    Connect();
    m_Drv.EnableEnterWriterMode(1);
    BYTE data[1] = {0};
    struct Case {
        UINT flash;
        size_t erases;
        BYTE last;
    } cases[] = {{0x8000, 16, 120}, {0x10000, 32, 248}, {0x100, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flash);
        _gEVMode = eIceMode;
        m_pRec->Clear();
        ASSERT_TRUE(m_Drv.API_ICE_WriteCodeAnyLen(data, 0, 1, c.flash, 1, FALSE, 0));
        std::vector<IceExchangeRecord> erases;
        for (const auto& r : m_pRec->Records())
            if (CommandName(r) == "W17")
                erases.push_back(r);
        ASSERT_EQ(erases.size(), c.erases);
        EXPECT_EQ(erases.back().abCdb[7], c.last);
    }
}

TEST_F(DriverObjectTest, BusyAfterAWriteFailsWithTheRightMessage)
{
    Connect();
    _gEVMode = eWtriterMode;
    AnswerErrorCode(ICE_ERR_BUSY);
    BYTE data[2] = {};
    m_Session.params.IceOptFlag0 = 1;
    // With IceOptFlag0 set, type 13 turns a busy verdict into the 3V voltage message, while type
    // 12 gets the busy-timeout text.
    EXPECT_FALSE(m_Drv.API_ICE_WriteCodeAnyLen(data, 0, 2, 0x4000, 13, FALSE, 0));
    EXPECT_FALSE(m_Drv.API_ICE_WriteCodeAnyLen(data, 0, 2, 0x4000, 12, FALSE, 0));
    m_Session.bUseTable = true;
    m_Session.texts["WaitBusyTimeout"] = "busy text";
    // With the text table in use, the entry "WaitBusyTimeout" replaces the built-in busy text.
    EXPECT_FALSE(m_Drv.API_ICE_WriteCodeAnyLen(data, 0, 2, 0x4000, 12, FALSE, 0));
    const auto boxes = BoxLines();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[0].find("Please change operating voltage to 3V mode by option window!!"), std::string::npos);
    EXPECT_NE(boxes[1].find("Wait busy timeout!! Please check ICE Mode Option or Try to Download again!!"),
              std::string::npos);
    EXPECT_NE(boxes[2].find("busy text"), std::string::npos);
    // Any other code fails the write as well, without a box of its own, and so does a code that cannot
    // be read: only the board's "no error" is a write that was done.
    const struct {
        BYTE code;
        BOOL result;
    } codes[] = {{1, FALSE},
                 {3, FALSE},
                 {7, FALSE},
                 {ICE_ERR_NONE, TRUE},
                 {ICE_ERR_WRITER_CONTROL, FALSE},
                 {ICE_ERR_READ_FAILED, FALSE}};
    for (const auto& c : codes) {
        SCOPED_TRACE(static_cast<int>(c.code));
        AnswerErrorCode(c.code);
        EXPECT_EQ(m_Drv.API_ICE_WriteCodeAnyLen(data, 0, 2, 0x4000, 12, FALSE, 0), c.result);
    }
    // None of the codes in the loop added a box; only the three busy boxes exist.
    EXPECT_EQ(BoxLines().size(), 3u);
}

TEST_F(DriverObjectTest, UnlockClearsTheOptionWordOfItsCodeSize)
{
    Connect();
    m_Drv.EnableEnterWriterMode(1);
    struct Case {
        UINT type;
        BYTE writeWord;
        std::vector<BYTE> option;
    } cases[] = {{14, 1, {0x7F, 0xFE, 0, 0, 2}}, {14, 0, {0x7F, 0xFF, 0, 0, 1}}, {13, 0, {0x1F, 0xFF, 0, 0, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        m_Session.params.bWriteWord = c.writeWord;
        m_pRec->Clear();
        ASSERT_TRUE(m_Drv.API_ICE_UnlockProtect(c.type, 0, 0));
        const auto recs = m_pRec->Records();
        // The option word is read (R6) and then written back cleared (W6). The first W1 asks for
        // mode 0.
        ASSERT_EQ(CommandList(recs), "W1 R3 W6 R3 R6 W6 R3 W5 R3");
        EXPECT_EQ(recs[0].abCdb[7], 0);
        EXPECT_EQ(Params(recs[2]), Bytes({0, 0, 0, 4, 0}));
        EXPECT_EQ(Params(recs[5]), c.option);
    }
    // With erase: the whole code size, last byte 0.
    m_pRec->Clear();
    ASSERT_TRUE(m_Drv.API_ICE_UnlockProtect(12, 1, 0x5A));
    const auto recs = m_pRec->Records();
    ASSERT_GE(recs.size(), 2u);
    EXPECT_EQ("R3", CommandName(recs.back()));
    // The transfer before the final verdict is the erase fill: type 12's whole 0x2000 bytes,
    // filled with 0x5A except the last byte, which is 0.
    const auto last = recs[recs.size() - 2];
    EXPECT_EQ(Params(last), Bytes({0, 0, 0x00, 0x80, 0}));
    EXPECT_EQ(last.vecOut.size(), 0x2000u);
    EXPECT_EQ(last.vecOut[0], 0x5A);
    EXPECT_EQ(last.vecOut[0x1FFF], 0);
    // Unsupported types are refused with a message and nothing sent.
    m_pRec->Clear();
    // Type 6 is refused with a box, before any exchange.
    EXPECT_FALSE(m_Drv.API_ICE_UnlockProtect(6, 0, 0));
    EXPECT_TRUE(m_pRec->Records().empty());
    EXPECT_NE(BoxLines().back().find("UP Not supported this device type!!"), std::string::npos);
}

TEST_F(DriverObjectTest, FirmwareVersionText)
{
    // No board: "No Device".
    UseDrives({});
    std::string text;
    EXPECT_FALSE(m_Drv.GetFWVersionText(text));
    EXPECT_EQ(text, "No Device");
    // A board: started, asked and stopped again.
    UseDrives({{'E', "TST-ICE1"}});
    m_pRec->SetResponder([](const IceExchangeRecord& r, BYTE* p) {
        if (r.abCdb[0] == ICE_DIR_READ && r.abCdb[6] == ICE_R_CTRL_STATUS) {
            // The control status answer 0xC0, 0x03 gives the text "3.c0": the second byte before
            // the dot, and the first in lowercase hex after it.
            p[0] = 0xC0;
            p[1] = 0x03;
            p[2] = r.abCdb[7];
            p[3] = r.abCdb[8];
        }
        return TRUE;
    });
    EXPECT_TRUE(m_Drv.GetFWVersionText(text));
    EXPECT_EQ(text, "3.c0");
    // Without a session, asking for the version opens a board and closes it again, leaving no
    // handle behind.
    EXPECT_EQ(g_hDev, nullptr);
    // While connected the session stays as it is.
    Connect();
    const HANDLE h = g_hDev;
    text.clear();
    EXPECT_TRUE(m_Drv.GetFWVersionText(text));
    EXPECT_EQ(text, "3.c0");
    EXPECT_EQ(g_hDev, h);
    // While connected, only the single status read is sent: no start and no verdict read.
    EXPECT_EQ(CommandList(m_pRec->Records()), "R4");
}

TEST_F(DriverObjectTest, ChosenBoardGetsEveryPartOfItsOperations)
{
    UseDrives({{'E', "TST-ICE1"}, {'G', "TST-ICE1"}});
    // Button 5121 picks the second listed board, G, so every exchange after it must carry G's key.
    Connect("click 5121; ok");
    m_Drv.EnableEnterWriterMode(1);
    BYTE data[2] = {};
    ASSERT_TRUE(m_Drv.API_ICE_WriteCodeAnyLen(data, 0, 2, 0x800, 1, FALSE, 0));
    ASSERT_TRUE(m_Drv.API_ICE_ReadCodeAnyLen(data, 0, 2, 12, FALSE));
    m_Drv.API_ICE_SetNVR(0);
    m_Drv.API_ICE_GetICEErrCode();
    for (const auto& r : m_pRec->Records())
        EXPECT_EQ(r.byKey, 'G') << CommandName(r);
}

TEST_F(DriverObjectTest, RestartMovesTheStoredHandleToTheNewBoard)
{
    Connect();
    const HANDLE hOld = m_Drv.GetDeviceHandle();
    ASSERT_EQ(m_Drv.API_OZ4710_RestartTarget(), 0);
    EXPECT_NE(m_Drv.GetDeviceHandle(), hOld);
    // g_hDev is atomic, hence load(); after a restart the stored handle and the global name the
    // same new board.
    EXPECT_EQ(m_Drv.GetDeviceHandle(), g_hDev.load());
    m_pRec->Clear();
    BYTE x[4];
    EXPECT_TRUE(m_Drv.API_ICE_ReadXRAM(x, 0, 4));
    EXPECT_EQ(CommandList(m_pRec->Records()), "R7 R3");
    // The old handle reaches nothing.
    EXPECT_FALSE(m_Drv.COzDriverBase::API_ICE_ReadXRAM(hOld, x, 0, 4));
}

TEST_F(DriverObjectTest, CodeTransfersTraceThemselvesInTheMainLog)
{
    platform::ScopedTempFolder dir("icelog");
    CLogFile log;
    ASSERT_TRUE(log.Open((dir / "main.log").c_str(), "w"));
    log.SetEnable(true);
    m_Session.pLog = &log;
    m_Drv.AttachSession(&m_Session);
    Connect();
    m_Drv.EnableEnterWriterMode(1);
    m_Drv.API_ICE_SetICEType(12, 5, 0, 0, 0, 0, 0, 0);
    // The board refuses the code transfers themselves, not the writer entry before them.
    BYTE byLast = 0;
    // Each error-code read answers 3 only when the last other command was a code write or read;
    // every other command is just remembered in byLast.
    m_pRec->SetResponder([&](const IceExchangeRecord& rec, BYTE* p) {
        if (rec.abCdb[0] == ICE_DIR_READ && rec.abCdb[6] == ICE_R_ERR_CODE)
            p[0] = byLast == ICE_W_CODE || byLast == ICE_R_CODE ? 3 : 0;
        else
            byLast = rec.abCdb[6];
        return TRUE;
    });
    const BYTE data[2] = {0x12, 0x34};
    ASSERT_FALSE(m_Drv.API_ICE_WriteCodeAnyLen(data, 0x0100, 2, 0x4000, 12, FALSE, 0));  // the board's error
    BYTE back[2];
    ASSERT_FALSE(m_Drv.API_ICE_ReadCodeAnyLen(back, 0x0100, 2, 12, FALSE));
    // Codes without a text of their own (writer control, busy) are not logged.
    for (BYTE byCode : {ICE_ERR_WRITER_CONTROL, ICE_ERR_BUSY}) {
        AnswerErrorCode(byCode);
        EXPECT_EQ(m_Drv.LogICEErrCode(), byCode);
    }
    log.Close();

    std::string text;
    ASSERT_TRUE(platform::ReadFileBytes(dir / "main.log", text));
    std::erase(text, '\r');
    const char* expected[] = {
        "BOOL COzDriver::API_ICE_SetICEType()\nwaitPowerOn = 5\nBOOL COzDriverBase::API_ICE_SetICEType()\n",
        "COzDriver::API_ICE_WriteCodeAnyLen() Block In ==============>\nCOzDriver::API_ICE_WriteCodeAnyLen()\n"
        "_gEVMode = eIceMode()\nBOOL COZ4710ICE_Control::API_ICE_SetNVR()\n"
        "BOOL COZ4710ICE_Control::API_OZ4710_EnterWriterMode()\nReset Power On , nWaitPowerOn = 5\n",
        "Start Address :0x0100\nLength        :0x0002\nWrite Data\n0000: 0x12 0x34\n\n"
        "COzDriver::API_ICE_WriteCodeAnyLen() Block Out <==============\nICE Error:read/write code fail\n",
        // A read the board refused shows no data.
        "COzDriver::API_ICE_ReadCodeAnyLen() Block In ==============>\nCOzDriver::API_ICE_ReadCodeAnyLen()\n"
        "_gEVMode = eWtriterMode()\n"
        "COzDriver::API_ICE_ReadCodeAnyLen() Block Out <==============\nICE Error:read/write code fail\n",
    };
    // The refused read must be the last thing logged, and the loop below finds the pieces in this
    // order.
    EXPECT_TRUE(text.ends_with(expected[std::size(expected) - 1])) << text;
    size_t at = 0;
    for (const char* piece : expected) {
        const size_t found = text.find(piece, at);
        ASSERT_NE(found, std::string::npos) << piece << "\n--- log ---\n" << text;
        at = found + std::strlen(piece);
    }
    // The driver is attached again, as after setting pLog, so it no longer refers to the log that
    // ends with this case.
    m_Session.pLog = nullptr;
    m_Drv.AttachSession(&m_Session);
}
