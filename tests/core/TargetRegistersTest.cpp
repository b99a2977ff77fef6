// The register record and the register view the IDE registers at connect: refresh, item texts with
// their changed and redraw marks, edits, and what of an edit reaches the board.
#include <cstring>
#include <sstream>

#include "core/TargetFixture.h"
#include "core/target/Registers.h"
#include "core/target/RunSteps.h"
#include "core/target/TargetContext.h"
#include "ice/BoardStatus.h"
#include "platform/Format.h"

namespace targettest {
namespace {

class RegisterTest : public TargetTest {
protected:
    void SetUp() override
    {
        TargetTest::SetUp();
        InitRegView();
        for (const auto& call : m_Ide.Calls())
            if (call.nCode == HOST_CB_REGVIEW)
                m_pView = static_cast<RegViewDesc*>(call.pArg);
        ASSERT_NE(nullptr, m_pView);
        ASSERT_EQ(34, m_pView->nItems);
    }
    RegViewItem& Item(WORD wCode)
    {
        for (int i = 0; i < m_pView->nItems; ++i)
            if (m_pView->pItems[i].wCode == wCode)
                return m_pView->pItems[i];
        ADD_FAILURE() << "no item " << wCode;
        return m_pView->pItems[0];
    }
    void Refresh() { m_pView->pfnGet(&m_pView->pItems[0], 0x80000000u); }
    std::string Show(WORD wCode)
    {
        m_pView->pfnGet(&Item(wCode), 0);
        return Item(wCode).szText;
    }
    int Set(WORD wCode, std::uint32_t value) { return m_pView->pfnSet(&Item(wCode), &value); }

    RegViewDesc* m_pView = nullptr;
};

TEST_F(RegisterTest, ViewShowsTheRecordWithItsMarks)
{
    hosttest::ConnectTarget();
    DriverState& s = _gDrvState;
    s.RegRecord.dwPC = 0x015C;
    s.SfrImage[SfrIndex(0xE0)] = 0x3C;
    s.SfrImage[SfrIndex(0xD0)] = 0x99;  // cy, ov off, p, rs = 3
    pIceStatus[STATUS_DPTR0] = 0x34;
    pIceStatus[STATUS_DPTR0 + 1] = 0x12;
    Refresh();
    EXPECT_EQ(0xFF00015Cu, m_Ide.dwPC);
    DWORD pc = 0;
    EXPECT_EQ(AG_OK, AG_RegAcc(AG_READ, AG_REG_PC, &pc));
    EXPECT_EQ(0xFF00015Cu, pc);

    EXPECT_EQ("0x015c", Show(0x17));
    EXPECT_EQ(0, Item(0x17).bChanged);
    EXPECT_EQ(1, Item(0x17).bRedraw);
    EXPECT_EQ("0x3c", Show(0x10));
    EXPECT_EQ(1, Item(0x10).bChanged);
    EXPECT_EQ("0x3c", Show(0x10));
    EXPECT_EQ(0, Item(0x10).bChanged);
    EXPECT_EQ(1, Item(0x10).bRedraw);
    Show(0x10);
    EXPECT_EQ(0, Item(0x10).bRedraw);
    EXPECT_EQ("0x1234", Show(0x13));
    EXPECT_EQ("3       ", Show(0x104));
    EXPECT_EQ("1       ", Show(0x107));
    EXPECT_EQ("", Show(0x108));
    EXPECT_STREQ("PC  $", Item(0x17).szName);
}

TEST_F(RegisterTest, EditsGoToTheRecordAndTheImages)
{
    DriverState& s = _gDrvState;
    for (BYTE i = 0; i < 8; ++i)
        s.IramImage[0x10 + i] = static_cast<BYTE>(0xA0 + i);
    Refresh();
    EXPECT_EQ(1, Set(0x104, 2));  // rs: register bank 2
    EXPECT_EQ(0x10, s.RegRecord.PSW);
    EXPECT_EQ(0x10, s.SfrImage[SfrIndex(0xD0)]);
    EXPECT_EQ(0xA0, s.RegRecord.R[0]);
    EXPECT_EQ(0xA7, s.RegRecord.R[7]);

    const BYTE byF9 = s.SfrImage[SfrIndex(0xF9)];
    EXPECT_EQ(1, Set(0x15, 0x5E));  // sts changes the record only
    EXPECT_EQ(0x5E, s.RegRecord.SfrF9);
    EXPECT_EQ(byF9, s.SfrImage[SfrIndex(0xF9)]);

    EXPECT_EQ(1, Set(0x17, 0x12340200));
    EXPECT_EQ(0xFF000200u, s.RegRecord.dwPC);
    RegViewItem unknown = Item(0x10);
    unknown.wCode = 0x30;
    std::uint32_t value = 1;
    EXPECT_EQ(0, m_pView->pfnSet(&unknown, &value));
    s.bRunning = 1;
    EXPECT_EQ(0, Set(0x10, 1));
    s.bRunning = 0;
}

// Every register the caller changed reaches the board, and the record holds what the board holds.
TEST_F(RegisterTest, ChangedRegistersGoToTheBoard)
{
    ConnectBoard();
    AG_AllReg(AG_READ, nullptr);
    RegisterRecord rec = _gDrvState.RegRecord;
    rec.P1 = 0x5A;
    rec.Sfr91[2] = 0x3B;  // SFR 0x93
    ResetCounters();
    WriteRegs(&rec);
    EXPECT_EQ(2u, Counters()["W20"]);
    EXPECT_EQ(0x5A, Dump("sfr", 0x90, 1)[0]);
    EXPECT_EQ(0x3B, Dump("sfr", 0x93, 1)[0]);
    EXPECT_EQ(0x3B, _gDrvState.SfrImage[SfrIndex(0x93)]);
    EXPECT_EQ(0x3B, _gDrvState.RegRecord.Sfr91[2]);

    // A register the board refuses keeps, in the images, the record and the view, what the board holds,
    // and the view's set function says it was not applied.
    for (const char* fault : {"fault W20 fail", "fault W20 error 3"}) {
        SCOPED_TRACE(fault);
        Refresh();
        const BYTE byB = Dump("sfr", 0xF0, 1)[0];
        Ctl(fault);
        EXPECT_EQ(0, Set(0x11, static_cast<BYTE>(~byB)));
        rec = _gDrvState.RegRecord;
        rec.P1 = 0xA5;
        EXPECT_FALSE(WriteRegs(&rec));
        Ctl("fault clear");
        EXPECT_EQ(byB, Dump("sfr", 0xF0, 1)[0]);
        EXPECT_EQ(byB, _gDrvState.SfrImage[SfrIndex(0xF0)]);
        EXPECT_EQ(byB, _gDrvState.RegRecord.B);
        EXPECT_EQ(0x5A, Dump("sfr", 0x90, 1)[0]);
        EXPECT_EQ(0x5A, _gDrvState.SfrImage[SfrIndex(0x90)]);
        EXPECT_EQ(0x5A, _gDrvState.RegRecord.P1);
        Refresh();
        EXPECT_EQ(platform::Format("0x%02x", byB), Show(0x11));
    }
}

// A register the board acknowledges without writing it shows as the board holds it: B, which reads back
// what was written, is not applied; a port shows its pins, and the write stands.
TEST_F(RegisterTest, RegistersTheBoardIgnoredShowWhatItHolds)
{
    ConnectBoard();
    Refresh();
    const BYTE byB = Dump("sfr", 0xF0, 1)[0];
    const BYTE byP1 = Dump("sfr", 0x90, 1)[0];
    Ctl("fault W20 nohalt");
    EXPECT_EQ(0, Set(0x11, static_cast<BYTE>(~byB)));
    RegisterRecord rec = _gDrvState.RegRecord;
    rec.P1 = static_cast<BYTE>(~byP1);
    EXPECT_TRUE(WriteRegs(&rec));
    Ctl("fault clear");
    EXPECT_EQ(byB, _gDrvState.SfrImage[SfrIndex(0xF0)]);
    EXPECT_EQ(byB, _gDrvState.RegRecord.B);
    EXPECT_EQ(byP1, _gDrvState.SfrImage[SfrIndex(0x90)]);
    EXPECT_EQ(byP1, _gDrvState.RegRecord.P1);
    Refresh();
    EXPECT_EQ(platform::Format("0x%02x", byB), Show(0x11));
}

// A register write after a memory write of an SFR that the record copies (the view refreshed before
// it) sends only the register written: the SFR keeps the memory write, and the record and view show it.
TEST_F(RegisterTest, RegisterWritesKeepEarlierSfrMemoryWrites)
{
    ConnectBoard();
    const auto writeR3 = [this](int nHow) {
        BYTE value = 0x33;
        if (nHow == 0)
            EXPECT_EQ(AG_OK, AG_RegAcc(AG_WRITE, 3, &value));
        else
            EXPECT_EQ(1, Set(0x03, value));
    };
    for (int nHow : {0, 1}) {
        SCOPED_TRACE(nHow == 0 ? "AG_RegAcc" : "register view");
        Refresh();
        HostAddress a{};
        BYTE bytes[3] = {0x5A, 0x6B, 0x7C};  // P1, SFR 0x91, 0x92
        a.Adr = 0xF0000090u;
        ASSERT_EQ(AG_OK, AG_MemAcc(AG_WRITE, bytes, &a, 3));
        a.Adr = 0xF00000F0u;  // B
        ASSERT_EQ(AG_OK, AG_MemAcc(AG_WRITE, &bytes[2], &a, 1));
        ResetCounters();
        writeR3(nHow);
        EXPECT_EQ(0u, Counters()["W20"]);
        EXPECT_EQ(std::vector<BYTE>({0x5A, 0x6B, 0x7C}), Dump("sfr", 0x90, 3));
        EXPECT_EQ(0x7C, Dump("sfr", 0xF0, 1)[0]);
        EXPECT_EQ(0x33, _gDrvState.IramImage[3]);
        Refresh();
        EXPECT_EQ("0x7c", Show(0x11));
        EXPECT_EQ("0x6b", Show(0x18));
        EXPECT_EQ(0x5A, _gDrvState.RegRecord.P1);
        for (BYTE sfr : {0x90, 0x91, 0x92, 0xF0}) {
            BYTE zero = 0;
            a.Adr = 0xF0000000u | sfr;
            ASSERT_EQ(AG_OK, AG_MemAcc(AG_WRITE, &zero, &a, 1));
        }
    }
}

// An edit of a bank register is on the board when it answers done, through memory, AG_RegAcc or the view
// alike, and stays there over the next step.
TEST_F(RegisterTest, BankRegisterEditsReachTheTargetAtOnce)
{
    ConnectBoard();
    HostAddress a{};
    a.Adr = 0xF3000010u;
    BYTE bytes[3] = {0x77, 0x78, 0x79};  // R0-R2 of bank 2
    EXPECT_EQ(AG_OK, AG_MemAcc(AG_WRITE, bytes, &a, 3));
    EXPECT_EQ(std::vector<BYTE>({0x77, 0x78, 0x79}), Dump("iram", 0x10, 3));
    // With the data cache on, a read of the bank after the edits shows them, not the bytes cached before.
    _gDrvState.OptValues.dwOptFlags |= OPT_DATA_CACHE;
    std::vector<BYTE> cached;
    EXPECT_EQ(AG_OK, Read(kIdata | 0x04, cached, 2));
    BYTE r4 = 0x44;
    EXPECT_EQ(AG_OK, AG_RegAcc(AG_WRITE, 4, &r4));
    EXPECT_EQ(1, Set(0x05, 0x55));
    EXPECT_EQ(std::vector<BYTE>({0x44, 0x55}), Dump("iram", 0x04, 2));
    EXPECT_EQ(AG_OK, Read(kIdata | 0x04, cached, 2));
    EXPECT_EQ(std::vector<BYTE>({0x44, 0x55}), cached);
    EXPECT_EQ(0u, AG_GoStep(AG_GOSTEP_STEPS, 1, &a));
    EXPECT_EQ(std::vector<BYTE>({0x77, 0x78, 0x79}), Dump("iram", 0x10, 3));
    EXPECT_EQ(std::vector<BYTE>({0x44, 0x55}), Dump("iram", 0x04, 2));

    // One the board refuses answers so, and the record and the view keep what the board holds.
    Ctl("fault W10 fail times=1");
    BYTE r6 = 0x66;
    EXPECT_EQ(AG_WRITEFAILED, AG_RegAcc(AG_WRITE, 6, &r6));
    EXPECT_EQ(Dump("iram", 0x06, 1)[0], _gDrvState.RegRecord.R[6]);
    EXPECT_NE(0x66, _gDrvState.RegRecord.R[6]);
}

// Right after the connect nothing of the target's halt is read yet (the images are older than the
// target): the view's refresh, a register write through AG_RegAcc or the view, and a DATA write of a bank
// register read it first, so that the view shows the target and each edit reaches it with the next step
// instead of being taken back by that halt.
TEST_F(RegisterTest, EditsRightAfterTheConnectReachTheTarget)
{
    ConnectBoard();
    for (int nHow : {0, 1, 2}) {
        SCOPED_TRACE(nHow);
        ForgetHalt();  // as the connect leaves it
        Ctl("poke iram 3 5C");
        Refresh();
        EXPECT_EQ("0x5c", Show(0x03));
        BYTE value = static_cast<BYTE>(0x40 + nHow);
        HostAddress a{};
        a.Adr = 0xF0000003u;
        if (nHow == 0)
            EXPECT_EQ(AG_OK, AG_RegAcc(AG_WRITE, 3, &value));
        else if (nHow == 1)
            EXPECT_EQ(1, Set(0x03, value));
        else
            EXPECT_EQ(AG_OK, AG_MemAcc(AG_WRITE, &value, &a, 1));
        EXPECT_EQ(0u, AG_GoStep(AG_GOSTEP_STEPS, 1, &a));
        EXPECT_EQ(value, Dump("iram", 3, 1)[0]);
    }
}

// The register banks go back to the board before each step and run, of 0x02-0x0F and 0x12-0x1F what
// was changed since the halt: IRAM 0x10 belongs to the monitor while the target is halted, and goes
// along only when it was changed.
TEST_F(RegisterTest, RegisterBankWritesLeaveTheMonitorsByteAlone)
{
    ConnectBoard();
    // (address, length) of each internal RAM write since the trace was cleared.
    const auto iramWrites = [this] {
        std::vector<std::pair<unsigned, unsigned>> writes;
        std::istringstream lines(Ctl("trace 1000"));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream cdb(line);
            unsigned b[12] = {};
            for (unsigned& x : b)
                cdb >> std::hex >> x;
            if (b[0] == 0xD2 && b[6] == 0x0A)
                writes.emplace_back(b[8], b[11]);
        }
        return writes;
    };
    using Writes = std::vector<std::pair<unsigned, unsigned>>;
    HostAddress a{};
    a.Adr = 0xF3000010u;
    BYTE byte = 0x4D;
    EXPECT_EQ(AG_OK, AG_MemAcc(AG_WRITE, &byte, &a, 1));
    Ctl("trace clear");
    EXPECT_EQ(0u, AG_GoStep(AG_GOSTEP_STEPS, 1, &a));  // LJMP 0x0100 leaves it alone
    EXPECT_EQ((Writes{{0x10, 1}}), iramWrites());
    EXPECT_EQ(0x4D, Dump("iram", 0x10, 1)[0]);

    // R3 of bank 0 and R6 of bank 3 (in the image alone, as the bytes a halt's monitor pushed): each
    // write from the first byte changed to the last.
    _gDrvState.IramImage[0x03] = 0x33;
    _gDrvState.IramImage[0x1E] = 0x66;
    Ctl("trace clear");
    EXPECT_EQ(0u, AG_GoStep(AG_GOSTEP_STEPS, 1, &a));
    EXPECT_EQ((Writes{{0x03, 1}, {0x1E, 1}}), iramWrites());
    // R7 of banks 1 and 3 with a byte below it: the span keeps its end.
    _gDrvState.IramImage[0x0E] = 0x0E;
    _gDrvState.IramImage[0x0F] = 0x0F;
    _gDrvState.IramImage[0x1D] = 0x1D;
    _gDrvState.IramImage[0x1F] = 0x1F;
    Ctl("trace clear");
    EXPECT_EQ(0u, AG_GoStep(AG_GOSTEP_STEPS, 1, &a));
    EXPECT_EQ((Writes{{0x0E, 2}, {0x1D, 3}}), iramWrites());
    EXPECT_EQ(std::vector<BYTE>({0x0E, 0x0F}), Dump("iram", 0x0E, 2));
    EXPECT_EQ(std::vector<BYTE>({0x1D, 0x66, 0x1F}), Dump("iram", 0x1D, 3));
    EXPECT_EQ(std::vector<BYTE>({0x33}), Dump("iram", 0x03, 1));
    EXPECT_EQ(std::vector<BYTE>({0x66}), Dump("iram", 0x1E, 1));

    // Nothing changed since the halt: nothing is written.
    Ctl("trace clear");
    EXPECT_EQ(0u, AG_GoStep(AG_GOSTEP_STEPS, 1, &a));
    a.Adr = 0xFF000000u | kStep;
    EXPECT_EQ(0u, AG_GoStep(AG_GOSTEP_TOADDR, 1, &a));
    EXPECT_EQ(kStep, Pc());
    EXPECT_EQ(Writes{}, iramWrites());
}

TEST_F(RegisterTest, SfrWritesOfTheResumedRegistersSurviveTheNextStep)
{
    ConnectBoard();
    HostAddress a{};
    for (const auto& [sfr, value] : {std::pair<BYTE, BYTE>{0xE0, 0x55}, {0xD0, 0x08}, {0x81, 0x20}, {0xF8, 0x01}}) {
        a.Adr = 0xF0000000u | sfr;
        BYTE byte = value;
        EXPECT_EQ(AG_OK, AG_MemAcc(AG_WRITE, &byte, &a, 1));
    }
    EXPECT_EQ(0u, AG_GoStep(AG_GOSTEP_STEPS, 1, &a));  // LJMP 0x0100 leaves them alone
    EXPECT_EQ(0x55, Dump("sfr", 0xE0, 1)[0]);
    EXPECT_EQ(0x08, Dump("sfr", 0xD0, 1)[0] & 0xFE);
    EXPECT_EQ(0x20, Dump("sfr", 0x81, 1)[0]);
    EXPECT_EQ(0x01, Dump("sfr", 0xF8, 1)[0]);
}

// SP and B edited in the register record reach the target: SP with the next resume, B at once.
TEST_F(RegisterTest, StackPointerAndBEditsReachTheTarget)
{
    ConnectBoard();
    AG_AllReg(AG_READ, nullptr);
    RegisterRecord rec = _gDrvState.RegRecord;
    rec.SP = 0x30;
    WriteRegs(&rec);
    rec.B = 0x5B;
    ResetCounters();
    WriteRegs(&rec);
    EXPECT_EQ(1u, Counters()["W20"]);
    EXPECT_EQ(0x5B, Dump("sfr", 0xF0, 1)[0]);
    HostAddress a{};
    EXPECT_EQ(0u, AG_GoStep(AG_GOSTEP_STEPS, 1, &a));  // LJMP 0x0100 leaves them alone
    EXPECT_EQ(0x30, Dump("sfr", 0x81, 1)[0]);
    EXPECT_EQ(0x5B, Dump("sfr", 0xF0, 1)[0]);
    EXPECT_EQ(0x30, _gDrvState.RegRecord.SP);
}

}  // namespace
}  // namespace targettest
