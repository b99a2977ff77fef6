// The entries behind AG_Init: guard while running, memory slots, registers, serial data, run results.
#include "HostFixture.h"
#include "chipdb/IcInfo.h"

namespace hosttest {
namespace {

// Setting bRunning alone makes the guard treat the target as running. Each dwFeatures bit opens
// one group: bit 1 opens the memory entries, bit 2 the register entries.
TEST_F(HostTest, RunningTargetRefusesMemoryAndRegistersUnlessAFeatureAllows)
{
    TestIde ide;
    ide.HandOver();
    ConnectTarget();
    _gDrvState.bRunning = 1;
    BYTE b = 0;
    HostAddress a{};
    struct Case {
        DWORD dwFeatures;
        DWORD nMemAcc, nMemAtt, nAllReg, nRegAcc;
    };
    // A code the entry does not know answers 3 once the guard lets the call through.
    const Case cases[] = {
        {0, AG_REFUSED, AG_REFUSED, AG_REFUSED, AG_REFUSED},
        {1, AG_BADCODE, AG_OK, AG_REFUSED, AG_REFUSED},
        {2, AG_REFUSED, AG_REFUSED, AG_BADCODE, AG_BADCODE},
    };
    // With bit 1 set, AG_MemAcc answers AG_BADCODE to code 9, while AG_MemAtt answers AG_OK to
    // that same unknown code.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dwFeatures);
        _gDrvState.dwFeatures = c.dwFeatures;
        EXPECT_EQ(c.nMemAcc, AG_MemAcc(9, &b, &a, 1));
        EXPECT_EQ(c.nMemAtt, AG_MemAtt(9, 0, &a));
        EXPECT_EQ(c.nAllReg, AG_AllReg(9, nullptr));
        EXPECT_EQ(c.nRegAcc, AG_RegAcc(9, 0, &b));
    }
    // The other entries only look at the connected state.
    DWORD dwAdr = 0;
    // AG_BpInfo and AG_HistFunc answer the same here whatever dwFeatures holds, since the last
    // case's value 2 is still set.
    EXPECT_EQ(AG_NOATTRIBUTE, AG_BpInfo(1, &dwAdr));
    EXPECT_EQ(0u, AG_HistFunc(0, 0, 0, 0));
}

TEST_F(HostTest, MemoryMapKeepsAttributeWordsPerSlot)
{
    HostAddress a{};
    // The bytes above the low 16 bits pick the slot (0x0102 selects MemSlots[0x102]). The low 16
    // bits index its words, so nLen 4 marks words 0x10 through 0x13 and leaves 0x0F and 0x14 at 0.
    a.Adr = 0x01020010;  // XDATA bank 2
    a.nLen = 4;
    // A nonzero ErrAdr shows that a successful map clears it.
    a.ErrAdr = 0x1234;
    EXPECT_EQ(AG_OK, AG_MemAtt(AG_MEMMAP, 0, &a));
    EXPECT_EQ(0u, a.ErrAdr);
    const HostMemSlot& slot = _gDrvState.MemSlots[0x102];
    ASSERT_NE(nullptr, slot.pAttr);
    ASSERT_NE(nullptr, slot.pData);
    EXPECT_EQ(0, slot.pAttr[0x0F]);
    for (int i = 0x10; i < 0x14; ++i)
        EXPECT_EQ(7, slot.pAttr[i]) << i;  // attribute 0 maps as 7
    EXPECT_EQ(0, slot.pAttr[0x14]);

    // A new map keeps bits 0-2 and 13 and the valid bit, and adds the new attribute.
    slot.pAttr[0x11] = 0xFFFF;
    a.Adr = 0x01020011;
    a.nLen = 1;
    AG_MemAtt(AG_MEMMAP, 0x10, &a);
    // 0xA017 is 0x8000 (the valid bit) + 0x2000 (bit 13) + 0x0010 (the new attribute) + 0x0007
    // (bits 0-2). Every other bit of the old 0xFFFF is dropped.
    EXPECT_EQ(0xA017, slot.pAttr[0x11]);

    HostAddress q{};
    q.Adr = 0x01020012;
    // AG_GETMEMATT turns the address into a pointer to the slot's attribute word, which
    // HostAddressAttr reads back out of q.
    EXPECT_EQ(AG_OK, AG_MemAtt(AG_GETMEMATT, 0, &q));
    EXPECT_EQ(slot.pAttr + 0x12, HostAddressAttr(q));
    q.Adr = 0xFF370000;  // code bank 0x37: never mapped
    AG_MemAtt(AG_GETMEMATT, 0, &q);
    EXPECT_EQ(nullptr, HostAddressAttr(q));
    // For a slot never mapped, the pointer is null and Adr is cleared to 0.
    EXPECT_EQ(0u, q.Adr);
}

TEST_F(HostTest, MemorySpacesShareSlotsAsTheIdeSeesThem)
{
    struct Case {
        DWORD dwAdr;
        std::size_t nSlot;
    };
    // The table gives these pairings. Bank 3 lands in slot 0x103 under both the 0xFE and the 0x01
    // space byte, and 0xFF or 0x42 put banks 4 and 5 in slots 4 and 5. The two 0xF0 addresses
    // differ only below bit 16, yet reach slots 513 and 512.
    const Case cases[] = {
        {0xF0000010, 513},   {0xF3000090, 513}, {0xF0000090, 512}, {0xFE030010, 0x103},
        {0x01030020, 0x103}, {0xFF040000, 4},   {0x42050000, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dwAdr);
        HostAddress a{};
        a.Adr = c.dwAdr;
        a.nLen = 1;
        AG_MemAtt(AG_MEMMAP, 0, &a);
        ASSERT_NE(nullptr, _gDrvState.MemSlots[c.nSlot].pAttr);
        EXPECT_EQ(7, _gDrvState.MemSlots[c.nSlot].pAttr[c.dwAdr & 0xFFFF]);
    }
}

TEST_F(HostTest, MemoryMapStopsAtTheEndOfTheSlot)
{
    HostAddress a{};
    // 0xFFF0 + 0x100 runs past the slot's end. Only the last 16 words are marked, and the map does
    // not wrap to word 0 of the same slot.
    a.Adr = 0x0106FFF0;
    a.nLen = 0x100;
    AG_MemAtt(AG_MEMMAP, 1, &a);
    const WORD* pAttr = _gDrvState.MemSlots[0x106].pAttr;
    EXPECT_EQ(1, pAttr[HOST_MEM_SLOT_SIZE - 1]);
    EXPECT_EQ(0, pAttr[0]);
}

// Without the IDE's window or a connected target (none yet, or a set-up that failed) there is no memory
// to show: reads and writes fail at their first address, registers are refused, and nothing the caller
// handed over is passed off as the target's.
TEST_F(HostTest, MemoryAndRegisterAccessNeedTheIdeWindowAConnectedTargetAndAKnownCode)
{
    TestIde ide;
    const struct {
        WORD nCode;
        DWORD dwAdr;
        DWORD nResult;
        DWORD dwErrAdr;
    } cases[] = {
        {AG_READ, 0xF0000030, AG_READFAILED, 0xF0000030},  {AG_WRITE, 0x01000105, AG_WRITEFAILED, 0x01000105},
        {AG_RDOPC, 0x00000123, AG_READFAILED, 0xFF000123}, {AG_WROPC, 0x01000010, AG_WRITEFAILED, 0xFF000010},
        {AG_READ, 0xFF000000, AG_READFAILED, 0xFF000000},  {9, 0xFF000000, AG_BADCODE, 0x99},
    };
    // The first pass has no IDE window. The second hands the window over but still connects
    // nothing, and both passes must answer alike.
    for (bool bWindow : {false, true}) {
        SCOPED_TRACE(bWindow ? "the IDE's window, no connect" : "no window");
        if (bWindow)
            ide.HandOver();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.nCode);
            BYTE ab[2] = {0x11, 0x22};
            HostAddress a{};
            a.Adr = c.dwAdr;
            a.ErrAdr = 0x99;
            EXPECT_EQ(c.nResult, AG_MemAcc(c.nCode, ab, &a, 2));
            EXPECT_EQ(c.dwErrAdr, a.ErrAdr);
            // A failed access leaves the caller's buffer as it was: 0x11 is not overwritten.
            EXPECT_EQ(0x11, ab[0]);
        }
        BYTE b = 0x5A;
        DWORD dwPC = 0;
        EXPECT_EQ(AG_REFUSED, AG_RegAcc(AG_READ, AG_REG_PC, &dwPC));
        EXPECT_EQ(AG_REFUSED, AG_RegAcc(AG_WRITE, 3, &b));
        EXPECT_EQ(AG_REFUSED, AG_AllReg(AG_READ, nullptr));
        EXPECT_EQ(0, _gDrvState.RegRecord.R[3]);
    }
    // None of these refusals sends text to the IDE.
    EXPECT_TRUE(ide.Texts().empty());

    ConnectTarget();
    BYTE ab[2] = {0x11, 0x22};
    HostAddress a{};
    a.ErrAdr = 0x99;
    // Once connected, an unknown code still answers AG_BADCODE and leaves ErrAdr untouched.
    EXPECT_EQ(AG_BADCODE, AG_MemAcc(5, ab, &a, 2));
    EXPECT_EQ(0x99u, a.ErrAdr);
}

TEST_F(HostTest, CodeReadAboveTheFlashIsSkipped)
{
    TestIde ide;
    ide.HandOver();
    ConnectTarget();
    const DWORD dwSaved = _gIcInfo.unFlashSize;
    // With a flash of 0x1000 bytes, a code read at 0x1001 answers AG_OK and touches neither the
    // byte nor ErrAdr. The global size is restored at the end, since _gIcInfo outlives the test.
    _gIcInfo.unFlashSize = 0x1000;
    BYTE b = 0x5A;
    HostAddress a{};
    a.Adr = 0x00001001;
    a.ErrAdr = 0x77;
    EXPECT_EQ(AG_OK, AG_MemAcc(AG_RDOPC, &b, &a, 1));
    EXPECT_EQ(0x5A, b);
    EXPECT_EQ(0x77u, a.ErrAdr);
    _gIcInfo.unFlashSize = dwSaved;
}

TEST_F(HostTest, RegisterAccessReadsAndWritesTheRecord)
{
    ConnectTarget();
    _gDrvState.bRegsValid = 1;  // the record holds what the IDE wrote
    // R3 goes to the board at once: without one to take it, the write fails and the record keeps what
    // the target holds.
    BYTE b = 0x5A;
    EXPECT_EQ(AG_WRITEFAILED, AG_RegAcc(AG_WRITE, 3, &b));
    EXPECT_EQ(0x00, _gDrvState.RegRecord.R[3]);
    b = 0xC3;
    AG_RegAcc(AG_WRITE, AG_REG_ACC, &b);
    const WORD wDptr = 0x1234;
    // DPTR takes a WORD and splits it: 0x1234 puts 0x34 in DPL0 and 0x12 in DPH0. Reading it back
    // joins the two bytes again.
    AG_RegAcc(AG_WRITE, AG_REG_DPTR, const_cast<WORD*>(&wDptr));
    EXPECT_EQ(0x34, _gDrvState.RegRecord.DPL0);
    EXPECT_EQ(0x12, _gDrvState.RegRecord.DPH0);
    DWORD dwPC = 0xFF000456;
    // A PC write lands in dwRunPC, and the PC read below returns that value.
    AG_RegAcc(AG_WRITE, AG_REG_PC, &dwPC);
    EXPECT_EQ(0xFF000456u, _gDrvState.dwRunPC);

    BYTE r = 0;
    EXPECT_EQ(AG_OK, AG_RegAcc(AG_READ, 3, &r));
    EXPECT_EQ(0x00, r);
    AG_RegAcc(AG_READ, AG_REG_ACC, &r);
    EXPECT_EQ(0xC3, r);
    WORD w = 0;
    AG_RegAcc(AG_READ, AG_REG_DPTR, &w);
    EXPECT_EQ(0x1234, w);
    DWORD dw = 0;
    AG_RegAcc(AG_READ, AG_REG_PC, &dw);
    EXPECT_EQ(0xFF000456u, dw);

    // Register 0x20 is no known register: both directions answer AG_OK and leave the value alone.
    // Code 3 is no access code and answers AG_BADCODE.
    DWORD untouched = 0xDEADBEEF;
    EXPECT_EQ(AG_OK, AG_RegAcc(AG_READ, 0x20, &untouched));
    EXPECT_EQ(AG_OK, AG_RegAcc(AG_WRITE, 0x20, &untouched));
    EXPECT_EQ(0xDEADBEEFu, untouched);
    EXPECT_EQ(AG_BADCODE, AG_RegAcc(3, 0, &untouched));
}

TEST_F(HostTest, AllRegistersWriteMarksTheRecordValid)
{
    ConnectTarget();
    // A full-register write accepts a null pointer and only sets bRegsValid. Code 0 is neither
    // read nor write.
    EXPECT_EQ(AG_OK, AG_AllReg(AG_WRITE, nullptr));
    EXPECT_EQ(1, _gDrvState.bRegsValid);
    EXPECT_EQ(AG_OK, AG_AllReg(AG_READ, nullptr));
    EXPECT_EQ(AG_BADCODE, AG_AllReg(0, nullptr));
}

TEST_F(HostTest, SerialDataGoesToTheIdeWindow)
{
    TestIde ide;
    ide.HandOver();
    int data = 0;
    // Only code 1 reaches the IDE window, as one HOST_MSG_SERIAL message carrying both values and
    // the caller's pointer unchanged. Code 2 sends nothing.
    EXPECT_EQ(0u, AG_Serial(1, 0x11, 0x22, &data));
    EXPECT_EQ(0u, AG_Serial(2, 0x33, 0x44, &data));
    const std::vector<WindowMessage> sent = ide.Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(HOST_MSG_SERIAL, sent[0].wParam);
    EXPECT_EQ(0x11u, sent[0].serial.dwA);
    EXPECT_EQ(0x22u, sent[0].serial.dwB);
    EXPECT_EQ(&data, sent[0].serial.pData);
}

TEST_F(HostTest, GoStepStoresThePcInTheIdeVariable)
{
    TestIde ide;
    ide.HandOver();
    _gDrvState.RegRecord.dwPC = 0xFF000123;
    HostAddress a{};
    // A step count of 0 still copies RegRecord.dwPC into the IDE's PC variable, and nothing is
    // posted.
    EXPECT_EQ(0u, AG_GoStep(AG_GOSTEP_STEPS, 0, &a));
    EXPECT_EQ(0xFF000123u, ide.dwPC);
    EXPECT_TRUE(ide.Posted().empty());
}

}  // namespace
}  // namespace hosttest
