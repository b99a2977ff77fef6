// AG_MemAcc on the target's memory spaces: the images of a halt, XDATA refreshed once per halt, code
// through the board, the cache, and requests that fail or run past the end of an image.
#include "core/target/TargetMemory.h"
#include "core/TargetFixture.h"
#include "core/session/COzmiInfo.h"
#include "core/target/TargetContext.h"
#include "ice/BoardStatus.h"
#include "platform/Format.h"
#include "platform/ui/UiScript.h"

namespace targettest {
namespace {

TEST_F(TargetTest, DataSpacesComeFromTheImagesOfTheLastHalt)
{
    hosttest::ConnectTarget();
    DriverState& s = _gDrvState;
    s.IramImage[0x05] = 0x15;
    s.IramImage[0x80] = 0x11;
    s.SfrImage[0x00] = 0x22;  // P0
    s.SfrImage[0x78] = 0x01;  // SFR 0xF8: the second data pointer
    pIceStatus[STATUS_DPTR1] = 0x33;
    pIceStatus[STATUS_DPTR0] = 0x44;
    const struct {
        DWORD adr;
        BYTE expected;
    } cases[] = {
        {kIdata | 0x80, 0x11}, {kData | 0x80, 0x22}, {kData | 0x05, 0x15},
        {kIdata | 0x05, 0x15}, {kData | 0x82, 0x33},  // DPL of the data pointer SFR 0xF8 selects
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, ReadByte(c.adr)) << std::hex << c.adr;
    EXPECT_EQ(0x33, s.RegRecord.DPL1);
    s.SfrImage[0x78] = 0x00;
    EXPECT_EQ(0x44, ReadByte(kData | 0x82));

    // A request past the end of DATA or IDATA reads the bytes up to 0xFF and fails at 0x100, leaving the
    // bytes beyond alone.
    s.IramImage[0xF0] = 0x31;
    s.SfrImage[0x70] = 0x32;
    std::vector<BYTE> buf;
    DWORD err = 0;
    for (const auto& [space, first] : {std::pair<DWORD, BYTE>{kData, 0x32}, {kIdata, 0x31}}) {
        EXPECT_EQ(AG_READFAILED, Read(space | 0xF0, buf, 0x20, &err));
        EXPECT_EQ(space | 0x100, err);
        EXPECT_EQ(first, buf[0]);
        EXPECT_EQ(0x5A, buf[0x10]);
    }
    // Nothing reads PDATA: the request fails instead of passing the buffer off as memory.
    EXPECT_EQ(AG_READFAILED, Read(kPdata | 0x10, buf, 4, &err));
    EXPECT_EQ(kPdata | 0x10, err);
}

// PDATA bytes are no code: a write fails without touching the program image, the debug ranges or flash.
TEST_F(TargetTest, PdataWritesAreRefused)
{
    ConnectBoard();
    g_OzmiInfo.m_VectorLayout = {0x7B, 0, 0x1C00, 0x1DFF};
    const std::vector<BYTE> image(g_OzmiInfo._pROMBuf.get(), g_OzmiInfo._pROMBuf.get() + 2 * CODE_IMAGE_SIZE);
    for (int mode : {eIceMode, eWtriterMode}) {
        _gEVMode = mode;
        DWORD err = 0;
        EXPECT_EQ(AG_WRITEFAILED, Write(kPdata | 0x7B, {0x11, 0x22}, &err));
        EXPECT_EQ(kPdata | 0x7B, err);
    }
    EXPECT_TRUE(std::equal(image.begin(), image.end(), g_OzmiInfo._pROMBuf.get()));
    EXPECT_TRUE(platform::ui::Journal().empty());
    EXPECT_TRUE(m_Ide.Posted().empty());
    EXPECT_EQ(0u, Counters()["total"]);
}

TEST_F(TargetTest, ChipSizesBeyondTheImagesReadAsMissingBytes)
{
    hosttest::ConnectTarget();
    _gIcInfo.XRAM_SIZE = 0x1000;  // the XDATA image holds 2048 bytes
    _gIcInfo.LCD_ADDR = 0x2000;
    _gIcInfo.LCD_SIZE = 0x300;  // the LCD image holds 256
    _gDrvState.XramWin0[0x7FF] = 0x7F;
    _gDrvState.LcdRam[0xFF] = 0x4C;
    std::vector<BYTE> buf;
    EXPECT_EQ(AG_OK, Read(kXdata, buf, 0x1000));
    EXPECT_EQ(0x7F, buf[0x7FF]);
    EXPECT_EQ(0x99, buf[0x800]);
    EXPECT_EQ(0x99, buf[0xFFF]);
    EXPECT_EQ(AG_OK, Read(kXdata | 0x2000, buf, 0x300));
    EXPECT_EQ(0x4C, buf[0xFF]);
    EXPECT_EQ(0x99, buf[0x100]);
}

TEST_F(TargetTest, ProtectedSfrRefusesTheWholeWrite)
{
    hosttest::ConnectTarget();
    _gIcInfo.CANTEDIT_SFR = {0x90, 0xFF};
    _gIcInfo.CANTEDIT_SFR_NUM = 1;
    _gDrvState.SfrImage[0x0F] = 0x01;
    _gDrvState.SfrImage[0x10] = 0x02;
    HostAddress a{};
    a.Adr = kData | 0x8F;
    BYTE bytes[2] = {0xAA, 0xBB};
    EXPECT_EQ(AG_WRITEFAILED, AG_MemAcc(AG_WRITE, bytes, &a, 2));
    EXPECT_EQ(0x02, bytes[1]);  // the caller sees what the SFR keeps
    EXPECT_EQ(0x01, _gDrvState.SfrImage[0x0F]);
    EXPECT_EQ(0x02, _gDrvState.SfrImage[0x10]);
    EXPECT_EQ(std::vector<std::string>({"", "Address 90 can't be edited"}), WindowLines());
}

TEST_F(TargetTest, CodeReadsStopAtTheFlashSize)
{
    ConnectBoard();
    std::vector<BYTE> buf;
    DWORD err = 0;
    EXPECT_EQ(AG_OK, Read(kCode | kStep, buf, 4));
    EXPECT_EQ(std::vector<BYTE>(m_CodeAtConnect.begin() + kStep, m_CodeAtConnect.begin() + kStep + 4), buf);
    EXPECT_EQ(AG_OK, Read(kCode | (kFlashSize - 4), buf, 4));
    // Nothing at or past the flash size is code: a read fails at its first address outside, one across
    // the end too.
    for (const DWORD dwAdr : {kFlashSize, kFlashSize + 1, kFlashSize - 2}) {
        SCOPED_TRACE(dwAdr);
        err = 0;
        EXPECT_EQ(AG_READFAILED, Read(kCode | dwAdr, buf, 4, &err));
        EXPECT_EQ(kCode | std::max(dwAdr, kFlashSize), err);
    }
}

// Code written while debugging stays in the driver's program image (the chip keeps its flash), and code
// reads show it there.
TEST_F(TargetTest, CodeWrittenWhileDebuggingReadsBack)
{
    ConnectBoard();
    _gDrvState.OptValues.dwOptFlags = 0;  // no cache: the read asks the board
    const std::vector<BYTE> chip = Dump("code", 0x1000, 4);
    EXPECT_EQ(AG_OK, Write(kCode | 0x1001, {0x11, 0x22}));
    EXPECT_EQ(chip, Dump("code", 0x1000, 4));
    std::vector<BYTE> buf;
    EXPECT_EQ(AG_OK, Read(kCode | 0x1000, buf, 4));
    EXPECT_EQ(std::vector<BYTE>({chip[0], 0x11, 0x22, chip[3]}), buf);
}

// Every internal RAM write is on the board when it answers done, the register banks too: a reset or a
// connect that reads the board again before the next step or run finds it there. One the board refused
// leaves the image as the board holds it.
TEST_F(TargetTest, InternalRamWritesReachTheBoardAtOnce)
{
    ConnectBoard();
    _gDrvState.bRegsValid = 1;
    EXPECT_EQ(AG_OK, Write(kIdata | 0x10, std::vector<BYTE>(16, 0x61)));
    EXPECT_EQ(std::vector<BYTE>(16, 0x61), Dump("iram", 0x10, 16));
    EXPECT_EQ(0x61, _gDrvState.IramImage[0x1F]);
    EXPECT_EQ(0, _gDrvState.bRegsValid);

    EXPECT_EQ(AG_OK, Write(kIdata | 0x1E, {0x62, 0x63, 0x64}));  // across the banks' end
    EXPECT_EQ(std::vector<BYTE>({0x62, 0x63, 0x64}), Dump("iram", 0x1E, 3));
    EXPECT_EQ(0x63, _gDrvState.IramImage[0x1F]);  // the banks are kept over the read-back

    Ctl("fault W10 fail times=1");
    DWORD err = 0;
    EXPECT_EQ(AG_WRITEFAILED, Write(kIdata | 0x05, {0x65}, &err));
    EXPECT_EQ(kIdata | 0x05, err);
    EXPECT_EQ(Dump("iram", 0x05, 1)[0], _gDrvState.IramImage[0x05]);
    std::vector<BYTE> buf;
    EXPECT_EQ(AG_OK, Read(kIdata | 0x05, buf, 1));
    EXPECT_EQ(Dump("iram", 0x05, 1), buf);
}

// Direct addresses from 0x80 are SFRs for a write as for a read: a DATA write across 0x80 leaves upper
// internal RAM alone.
TEST_F(TargetTest, DataWritesAcross0x80WriteSfrs)
{
    ConnectBoard();
    const std::vector<BYTE> upper = Dump("iram", 0x80, 2);
    EXPECT_EQ(AG_OK, Write(kData | 0x7E, {0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(std::vector<BYTE>({0x11, 0x22}), Dump("iram", 0x7E, 2));
    EXPECT_EQ(std::vector<BYTE>({0x33, 0x44}), Dump("sfr", 0x80, 2));
    EXPECT_EQ(upper, Dump("iram", 0x80, 2));
    std::vector<BYTE> buf;
    EXPECT_EQ(AG_OK, Read(kData | 0x7E, buf, 4));
    EXPECT_EQ(std::vector<BYTE>({0x11, 0x22, 0x33, 0x44}), buf);
    EXPECT_EQ(upper, std::vector<BYTE>(_gDrvState.IramImage + 0x80, _gDrvState.IramImage + 0x82));
}

// A write that runs past the end of a byte space is cut there as a read is: the bytes in range are
// written, and the first byte beyond is the failing address.
TEST_F(TargetTest, ByteSpaceWritesStopAtTheEndOfTheSpace)
{
    ConnectBoard();
    const struct {
        DWORD adr;
        const char* space;                                         // the board's dump space
    } cases[] = {{kIdata | 0xF0, "iram"}, {kData | 0xF9, "sfr"}};  // SFR 0xF8 never goes to the board
    BYTE byValue = 0x63;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.adr);
        const DWORD inRange = 0x100 - (c.adr & 0xFF);
        DWORD err = 0;
        EXPECT_EQ(AG_WRITEFAILED, Write(c.adr, std::vector<BYTE>(inRange + 0x10, byValue), &err));
        EXPECT_EQ((c.adr & 0xFF000000u) | 0x100, err);
        EXPECT_EQ(std::vector<BYTE>(inRange, byValue), Dump(c.space, c.adr & 0xFF, inRange));
        ++byValue;
    }
}

TEST_F(TargetTest, XdataIsReadOncePerHaltAndWrittenByTheChipsRules)
{
    ConnectBoard();
    _gIcInfo.bHasXram = 1;
    Ctl("poke xdata 0x10 A1 A2");
    Ctl("poke xdata 0x400 A3");
    ResetCounters();
    // Each image is read when a read first needs it: the window, then LCD RAM; then neither again.
    std::vector<BYTE> buf;
    EXPECT_EQ(AG_OK, Read(kXdata | 0x10, buf, 2));
    EXPECT_EQ(std::vector<BYTE>({0xA1, 0xA2}), buf);
    EXPECT_EQ(1u, Counters()["R7"]);
    EXPECT_EQ(AG_OK, Read(kXdata | 0x400, buf, 4));
    EXPECT_EQ(0xA3, buf[0]);
    EXPECT_EQ(2u, Counters()["R7"]);
    EXPECT_EQ(AG_OK, Read(kXdata | 0x12, buf, 4));
    EXPECT_EQ(AG_OK, Read(kXdata | 0x410, buf, 4));
    EXPECT_EQ(2u, Counters()["R7"]);
    DWORD err = 0;
    EXPECT_EQ(AG_READFAILED, Read(kXdata | 0x300, buf, 1, &err));  // no XDATA there
    EXPECT_EQ(kXdata | 0x300, err);
    EXPECT_EQ(0x99, buf[0]);

    HostAddress a{};
    EXPECT_EQ(AG_OK, AG_GoStep(AG_GOSTEP_STEPS, 1, &a));
    Ctl("poke xdata 0x10 B1");
    EXPECT_EQ(AG_OK, Read(kXdata | 0x10, buf, 1));
    EXPECT_EQ(0xB1, buf[0]);  // the halt made the images stale

    EXPECT_EQ(AG_OK, Write(kXdata | 0x21, {0xC2}));
    EXPECT_EQ(0xC2, Dump("xdata", 0x21, 1)[0]);
    EXPECT_EQ(0xC2, ReadByte(kXdata | 0x21));
    // A chip without XDATA writes changes nothing, and says so.
    _gIcInfo.bHasXram = 0;
    EXPECT_EQ(AG_WRITEFAILED, Write(kXdata | 0x21, {0xC3}, &err));
    EXPECT_EQ(kXdata | 0x21, err);
    EXPECT_EQ(0xC2, Dump("xdata", 0x21, 1)[0]);
    EXPECT_EQ(0xC2, ReadByte(kXdata | 0x21));
    // Outside the chip's XDATA nothing is written, the caller sees 0x88, and the write fails at the first
    // byte outside; the bytes inside are written.
    _gIcInfo.bHasXram = 1;
    _gIcInfo.XRAM_SADDR = 0x80;
    // The window's image holds its bytes from the window's start; below the window a read fails as a
    // write does, at its first address, and shows no byte of the window.
    Ctl("poke xdata 0x80 D6 D7");
    _gDrvState.bXramStale = 1;
    EXPECT_EQ(AG_READFAILED, Read(kXdata | 0x7E, buf, 4, &err));
    EXPECT_EQ(kXdata | 0x7E, err);
    EXPECT_EQ(std::vector<BYTE>({0x99, 0x99, 0xD6, 0xD7}), buf);
    HostAddress below{};
    below.Adr = kXdata | 0x40;
    BYTE byte = 0xC4;
    EXPECT_EQ(AG_WRITEFAILED, AG_MemAcc(AG_WRITE, &byte, &below, 1));
    EXPECT_EQ(kXdata | 0x40, below.ErrAdr);
    EXPECT_EQ(0x88, byte);
    EXPECT_NE(0xC4, Dump("xdata", 0x40, 1)[0]);
    const std::vector<BYTE> beyond = Dump("xdata", 0x180, 8);
    EXPECT_EQ(AG_WRITEFAILED, Write(kXdata | 0x17C, std::vector<BYTE>(8, 0xC5), &err));
    EXPECT_EQ(kXdata | 0x180, err);
    EXPECT_EQ(std::vector<BYTE>(4, 0xC5), Dump("xdata", 0x17C, 4));
    EXPECT_EQ(beyond, Dump("xdata", 0x180, 8));
}

// A board that refuses an XDATA write fails the write with its first address, and the image keeps what
// the board holds.
// A write the board refuses, or acknowledges without doing it, fails: the window is read back.
TEST_F(TargetTest, FailedXdataWritesFailAtTheirAddress)
{
    for (const char* fault : {"fault W11 fail", "fault W11 error 3", "fault W11 nohalt times=1"}) {
        SCOPED_TRACE(fault);
        ConnectBoard();
        _gIcInfo.bHasXram = 1;
        Ctl("poke xdata 0x30 A1");
        EXPECT_EQ(0xA1, ReadByte(kXdata | 0x30));
        Ctl(fault);
        DWORD err = 0;
        EXPECT_EQ(AG_WRITEFAILED, Write(kXdata | 0x2E, {0xB1, 0xB2, 0xB3}, &err));
        EXPECT_EQ(kXdata | 0x2E, err);
        Ctl("fault clear");
        EXPECT_EQ(std::vector<std::string>({"5829 Write XRam fail!"}), WindowLines());
        EXPECT_EQ(0xA1, ReadByte(kXdata | 0x30));
        EXPECT_EQ(0xA1, Dump("xdata", 0x30, 1)[0]);
        m_Ide.Clear();
    }
}

// An SFR write the board refuses fails at that SFR, and the image and the register record keep what the
// board holds: a memory read shows the board's byte, not the refused one. The SFRs before it were written.
TEST_F(TargetTest, FailedSfrWritesLeaveTheImagesAsTheBoardHoldsThem)
{
    const struct {
        const char* fault;
        DWORD errAdr;
        std::vector<BYTE> after;  // P1 and SFR 0x91, on the board and in the image
    } cases[] = {
        {"fault W20 fail", kData | 0x90, {0x5A, 0x6B}},
        {"fault W20 error 3", kData | 0x90, {0x5A, 0x6B}},
        {"fault W20 fail after=1 times=1", kData | 0x91, {0x12, 0x6B}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        ConnectBoard();
        ASSERT_EQ(AG_OK, Write(kData | 0x90, {0x5A, 0x6B}));
        Ctl(c.fault);
        DWORD err = 0;
        EXPECT_EQ(AG_WRITEFAILED, Write(kData | 0x90, {0x12, 0x34}, &err));
        Ctl("fault clear");
        EXPECT_EQ(c.errAdr, err);
        EXPECT_EQ(c.after, Dump("sfr", 0x90, 2));
        std::vector<BYTE> buf;
        EXPECT_EQ(AG_OK, Read(kData | 0x90, buf, 2));
        EXPECT_EQ(c.after, buf);
        EXPECT_EQ(c.after[0], _gDrvState.RegRecord.P1);
        EXPECT_EQ(c.after[1], _gDrvState.RegRecord.Sfr91[0]);
    }
}

// Every SFR written is read back from the board, and the images show what it holds. An SFR that reads
// back what was written (ACC, B, SP, PSW but for its parity bit, which follows ACC) fails the write when
// the board holds something else, as when it acknowledged the write without carrying it out; a port,
// SBUF or another SFR whose read is not its write shows the board's value, and the write stands.
TEST_F(TargetTest, SfrWritesShowWhatTheBoardReadsBack)
{
    const struct {
        BYTE bySfr;
        BYTE byValue;
        const char* fault;
        bool bOk;
        int nShown;  // -1: the value the board held before
    } cases[] = {
        {0xE0, 0x3C, "fault W20 nohalt times=1", false, -1},
        {0xF0, 0x3C, "fault W20 nohalt times=1", false, -1},
        {0x81, 0x3C, "fault W20 nohalt times=1", false, -1},
        {0xD0, 0x10, "fault W20 nohalt times=1", false, -1},
        {0x90, 0x3C, "fault W20 nohalt times=1", true, -1},
        {0x99, 0x3C, "fault W20 nohalt times=1", true, -1},
        {0xE0, 0x3C, nullptr, true, 0x3C},
        {0x90, 0x3C, nullptr, true, 0x3C},
        // The parity bit follows ACC (0 after the reset): PSW reads 0x10, and that is what was written.
        {0xD0, 0x11, nullptr, true, 0x10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::Format("SFR %02X, %s", c.bySfr, c.fault ? c.fault : "no fault"));
        ConnectBoard();
        const BYTE byBefore = Dump("sfr", c.bySfr, 1)[0];
        ASSERT_NE(byBefore, c.byValue);
        if (c.fault)
            Ctl(c.fault);
        DWORD err = 0;
        EXPECT_EQ(c.bOk ? AG_OK : AG_WRITEFAILED, Write(kData | c.bySfr, {c.byValue}, &err));
        Ctl("fault clear");
        if (!c.bOk) {
            EXPECT_EQ(kData | c.bySfr, err);
        }
        const BYTE byShown = c.nShown < 0 ? byBefore : static_cast<BYTE>(c.nShown);
        EXPECT_EQ(byShown, Dump("sfr", c.bySfr, 1)[0]);
        EXPECT_EQ(byShown, ReadByte(kData | c.bySfr));
    }
}

// XDATA ends at 0xFFFF: neither a read nor a write that runs past it goes on at 0x0000; both fail at
// the first address past the end.
TEST_F(TargetTest, XdataStopsAtTheEndOfItsSpace)
{
    ConnectBoard();
    _gIcInfo.bHasXram = 1;
    _gIcInfo.XRAM_SADDR = 0xFF00;  // the chip's XDATA reaches the end of the space
    Ctl("poke xdata 0xFFFF B6");
    Ctl("poke xdata 0x80 B7");
    std::vector<BYTE> buf;
    DWORD err = 0;
    EXPECT_EQ(AG_READFAILED, Read(kXdata | 0xFF80, buf, 0x180, &err));
    EXPECT_EQ(kXdata + 0x10000, err);
    EXPECT_EQ(0xB6, buf[0x7F]);
    EXPECT_EQ(std::vector<BYTE>(0x100, 0x5A), std::vector<BYTE>(buf.begin() + 0x80, buf.end()));

    const std::vector<BYTE> before = Dump("xdata", 0, 0x100);
    EXPECT_EQ(AG_WRITEFAILED, Write(kXdata | 0xFF80, std::vector<BYTE>(0x180, 0xE7), &err));
    EXPECT_EQ(kXdata + 0x10000, err);
    EXPECT_EQ(std::vector<BYTE>(0x80, 0xE7), Dump("xdata", 0xFF80, 0x80));
    EXPECT_EQ(before, Dump("xdata", 0, 0x100));
}

// No chip has XDATA banks: an address with bank bits fails there, and bank 0 is neither shown nor
// written in its place.
TEST_F(TargetTest, XdataAddressesWithBankBitsFail)
{
    ConnectBoard();
    const std::vector<BYTE> before = Dump("xdata", 0, 0x100);
    std::vector<BYTE> buf;
    for (const DWORD dwAdr : {kXdata | 0x10001u, kXdata | 0xFF0001u}) {
        SCOPED_TRACE(dwAdr);
        DWORD err = 0;
        EXPECT_EQ(AG_READFAILED, Read(dwAdr, buf, 2, &err));
        EXPECT_EQ(dwAdr, err);
        err = 0;
        EXPECT_EQ(AG_WRITEFAILED, Write(dwAdr, {0xE8, 0xE9}, &err));
        EXPECT_EQ(dwAdr, err);
    }
    EXPECT_EQ(before, Dump("xdata", 0, 0x100));
}

// ROM type 0 keeps two XDATA windows, at 0xFE00 and 0xFF00: a write across their border goes to the
// board as two transfers, each failure printed; a write below them reaches no board.
TEST_F(TargetTest, RomType0XdataWritesKeepToTheWindows)
{
    ConnectBoard();
    _gIcInfo.SetRomType(0);
    _gIcInfo.XRAM_SADDR = 0xFD00;
    _gIcInfo.XRAM_SIZE = 0x300;
    ResetCounters();
    EXPECT_EQ(AG_OK, Write(kXdata | 0xFEF8, std::vector<BYTE>(16, 0xD1)));
    EXPECT_EQ(2u, Counters()["W11"]);
    EXPECT_EQ(std::vector<BYTE>(16, 0xD1), Dump("xdata", 0xFEF8, 16));
    EXPECT_EQ(AG_OK, Write(kXdata | 0xFD80, {0xD2}));
    EXPECT_EQ(2u, Counters()["W11"]);
    EXPECT_NE(0xD2, Dump("xdata", 0xFD80, 1)[0]);

    Ctl("fault W11 fail");
    DWORD err = 0;
    EXPECT_EQ(AG_WRITEFAILED, Write(kXdata | 0xFEF8, std::vector<BYTE>(16, 0xD3), &err));
    EXPECT_EQ(kXdata | 0xFEF8, err);
    Ctl("fault clear");
    EXPECT_EQ(std::vector<std::string>({"4710 Write XRam fail!", "4710 Write XRam fail!"}), WindowLines());
}

// XDATA beyond the window: the chip's extra blocks and its LCD RAM, read once per halt and written
// through to the board on chips whose XDATA writes go there; and the one chip with its own LCD rules.
TEST_F(TargetTest, ExtraBlocksAndLcdRamFollowTheChipsRules)
{
    ConnectBoard();
    _gIcInfo.bHasXramPlus = 1;
    ExtraXramBlock block{};
    block.start = 0x8000;
    block.end = 0x80FF;
    block.length = 0x100;
    _gIcInfo.XramPlusBlocks.Add(block);
    Ctl("poke xdata 0x8010 B1");
    Ctl("poke xdata 0x405 B2");
    _gDrvState.bXramStale = 1;
    std::vector<BYTE> buf;
    EXPECT_EQ(AG_OK, Read(kXdata | 0x8010, buf, 1));
    EXPECT_EQ(0xB1, buf[0]);
    EXPECT_EQ(0xB2, ReadByte(kXdata | 0x405));
    DWORD err = 0;
    EXPECT_EQ(AG_READFAILED, Read(kXdata | 0x9000, buf, 2, &err));  // no block there: bytes the chip lacks
    EXPECT_EQ(kXdata | 0x9000, err);
    EXPECT_EQ(std::vector<BYTE>({0x99, 0x99}), buf);

    // A chip whose XDATA writes stay away from the board keeps the blocks and LCD RAM as they were, and
    // the writes fail.
    EXPECT_EQ(AG_WRITEFAILED, Write(kXdata | 0x8010, {0xC1}));
    EXPECT_EQ(AG_WRITEFAILED, Write(kXdata | 0x405, {0xC2}));
    EXPECT_EQ(0xB1, ReadByte(kXdata | 0x8010));
    EXPECT_EQ(0xB2, ReadByte(kXdata | 0x405));
    EXPECT_EQ(0xB1, Dump("xdata", 0x8010, 1)[0]);
    _gIcInfo.bHasXram = 1;
    EXPECT_EQ(AG_OK, Write(kXdata | 0x8010, {0xD1}));
    EXPECT_EQ(AG_OK, Write(kXdata | 0x405, {0xD2}));
    EXPECT_EQ(0xD1, ReadByte(kXdata | 0x8010));
    EXPECT_EQ(0xD2, ReadByte(kXdata | 0x405));
    EXPECT_EQ(std::vector<BYTE>({0xD1}), Dump("xdata", 0x8010, 1));
    EXPECT_EQ(std::vector<BYTE>({0xD2}), Dump("xdata", 0x405, 1));
    Ctl("fault W11 fail");
    EXPECT_EQ(AG_WRITEFAILED, Write(kXdata | 0x8011, {0xE1}, &err));
    EXPECT_EQ(kXdata | 0x8011, err);
    EXPECT_EQ(AG_WRITEFAILED, Write(kXdata | 0x406, {0xE2}, &err));
    EXPECT_EQ(kXdata | 0x406, err);
    Ctl("fault clear");
    EXPECT_EQ(std::vector<std::string>({"5829 Write XRam fail!", "5829 Write LCD Ram fail!"}), WindowLines());
    EXPECT_NE(0xE1, ReadByte(kXdata | 0x8011));
    // A later write of LCD RAM does not bring the failed byte into the image.
    EXPECT_EQ(AG_OK, Write(kXdata | 0x407, {0xE3}));
    EXPECT_EQ(0x00, ReadByte(kXdata | 0x406));

    _gIcInfo.XramPlusBlocks.RemoveAll();
    _gIcInfo.CHIP_ID = 0x583400;
    _gIcInfo.LCD_ADDR = 0xF040;
    _gIcInfo.LCD_SIZE = 0x2B;
    Ctl("poke xdata 0xF030 44 45");
    Ctl("poke xdata 0xF041 FF");
    _gDrvState.bXramStale = 1;
    EXPECT_EQ(0x99, ReadByte(kXdata | 0xF030));
    EXPECT_EQ(0x03, ReadByte(kXdata | 0xF041));
}

TEST_F(TargetTest, CacheServesCodeAgainButNotDataAfterAHalt)
{
    ConnectBoard();
    _gIcInfo.bHasXram = 1;
    _gDrvState.OptValues.dwOptFlags = 0x703;
    std::vector<BYTE> first, again;
    EXPECT_EQ(AG_OK, Read(kCode | 0x100, first, 64));
    EXPECT_EQ(AG_OK, Read(kXdata | 0x10, again, 4));
    ResetCounters();
    EXPECT_EQ(AG_OK, Read(kCode | 0x100, again, 64));
    EXPECT_EQ(first, again);
    EXPECT_EQ(AG_OK, Read(kXdata | 0x10, again, 4));
    EXPECT_EQ(0u, Counters()["total"]);

    HostAddress a{};
    EXPECT_EQ(AG_OK, AG_GoStep(AG_GOSTEP_STEPS, 1, &a));
    ResetCounters();
    EXPECT_EQ(AG_OK, Read(kCode | 0x100, again, 64));
    EXPECT_EQ(0u, Counters()["R8"]);
    EXPECT_EQ(AG_OK, Read(kXdata | 0x10, again, 4));
    EXPECT_NE(0u, Counters()["R7"]);
}

TEST_F(TargetTest, FailedPieceFailsTheWholeWriteAndMarksNothingValid)
{
    ConnectBoard();
    g_OzmiInfo.m_VectorLayout = {0x7B, 0, 0x1C00, 0x1DFF};
    std::vector<BYTE> bytes(0x200, 0x12);
    DWORD err = 0;
    // The first piece covers the debug vector's reserved bytes; the second one is fine.
    EXPECT_EQ(AG_WRITEFAILED, Write(kCode, bytes, &err));
    EXPECT_EQ(kCode, err);
    WORD* pAttr = GetAttrPtr(kCode | 0x150);
    ASSERT_NE(nullptr, pAttr);
    EXPECT_EQ(0, *pAttr & HOST_ATTR_VALID);
    ASSERT_EQ(1u, platform::ui::Journal().size());
    EXPECT_NE(std::string::npos, platform::ui::Journal()[0].find("0x7B~0x82")) << platform::ui::Journal()[0];
    // The program image keeps the debug vector's bytes there, unmarked.
    EXPECT_EQ(0, g_OzmiInfo._pROMBuf[0x7B]);
    EXPECT_EQ(0, g_OzmiInfo._pROMBuf[CODE_IMAGE_SIZE + 0x7B]);
    EXPECT_EQ(1, g_OzmiInfo._pROMBuf[CODE_IMAGE_SIZE + 0x150]);

    // A piece that reaches the ICE monitor's section: the box names that section, nothing of the piece
    // goes into the image (code reads show the chip's bytes), and the session goes on.
    platform::ui::ClearJournal();
    const std::vector<BYTE> chip = Dump("code", 0x1BFE, 4);
    EXPECT_EQ(AG_WRITEFAILED, Write(kCode | 0x1BFE, {0x21, 0x22, 0x23}, &err));
    EXPECT_EQ(kCode | 0x1BFE, err);
    ASSERT_EQ(1u, platform::ui::Journal().size());
    EXPECT_NE(std::string::npos,
              platform::ui::Journal()[0].find("ICE section is 0x1C00~0x1DFF and error address is 0x1C00"))
        << platform::ui::Journal()[0];
    std::vector<BYTE> buf;
    EXPECT_EQ(AG_OK, Read(kCode | 0x1BFE, buf, 4));
    EXPECT_EQ(chip, buf);
    EXPECT_TRUE(m_Ide.Posted().empty());
    EXPECT_EQ(0, _gDrvState.bDisconnected);
}

// Code past the chip's own (past its flash, or above its code end: the band gap and configuration
// bytes) fails the whole write at the first address outside, and no byte of it shows in code reads.
TEST_F(TargetTest, CodeWritesPastTheChipsCodeFailWhole)
{
    ConnectBoard();
    const struct {
        DWORD dwCodeEnd;  // the chip description's code end, 0 for none
        DWORD adr;
        std::size_t n;
        DWORD errAdr;
    } cases[] = {
        {0, 0x1FFF, 2, 0x2000},      {0, 0xFFFF, 3, 0xFFFF},      {0, 0x12000, 1, 0x12000},
        {0x1FEF, 0x1FEE, 4, 0x1FF0}, {0x1FEF, 0x1FFF, 2, 0x1FFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.adr);
        _gIcInfo.unCodeEndAddr = c.dwCodeEnd;
        const std::vector<BYTE> before(g_OzmiInfo._pROMBuf.get(), g_OzmiInfo._pROMBuf.get() + 2 * CODE_IMAGE_SIZE);
        DWORD err = 0;
        EXPECT_EQ(AG_WRITEFAILED, Write(kCode | c.adr, std::vector<BYTE>(c.n, 0x3C), &err));
        EXPECT_EQ(kCode | c.errAdr, err);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), g_OzmiInfo._pROMBuf.get()));
    }
    EXPECT_TRUE(platform::ui::Journal().empty());
    EXPECT_TRUE(m_Ide.Posted().empty());
    // The last byte of the code is written as any other.
    EXPECT_EQ(AG_OK, Write(kCode | 0x1FEF, {0x3D}));
    EXPECT_EQ(0x3D, ReadByte(kCode | 0x1FEF));
}

// Code writes while the link is in writer mode go to flash and, while debugging, are read back: a
// mismatch is written again up to three times. A write that fails, or that the page lock keeps out of
// flash, fails at its first address with its boxes, leaves flash and the program image as they were and
// ends nothing: the session goes on.
TEST_F(TargetTest, WriterModeCodeWritesGoToFlashAndAreVerified)
{
    ConnectBoard();
    g_OzmiInfo.m_FlashCtrl.Bind(&g_OzmiInfo);
    g_OzmiInfo.m_bVerifyDebugWrites = 1;
    _gEVMode = eWtriterMode;
    nIceState = 0;
    DWORD err = 0;
    EXPECT_EQ(AG_OK, Write(kCode | 0x1000, {0x11, 0x22, 0x33}, &err));
    EXPECT_EQ(std::vector<BYTE>({0x11, 0x22, 0x33}), Dump("code", 0x1000, 3));
    EXPECT_TRUE(platform::ui::Journal().empty());

    Ctl("fault R6 corrupt times=100");
    ResetCounters();
    EXPECT_EQ(AG_WRITEFAILED, Write(kCode | 0x1010, {0x44}, &err));
    EXPECT_EQ(kCode | 0x1010, err);
    EXPECT_EQ(3u, Counters()["W6"]);
    Ctl("fault clear");
    ASSERT_EQ(1u, platform::ui::Journal().size());
    EXPECT_NE(std::string::npos, platform::ui::Journal()[0].find("\"Verify after writing code failed(0x1010)\""))
        << platform::ui::Journal()[0];
    EXPECT_TRUE(m_Ide.Posted().empty());

    const std::string kWriteFailed = "box \"\" \"Write failed!\" [ok] -> 1";
    _gIcInfo.PageLock.Enable = 1;
    _gIcInfo.PageLock.Checksum1 = {0, 0x17FF, 0x1800, 0x1BFF, 0x1C00};
    _gIcInfo.PageLock.Checksum2 = {0, 0x07FF, 0x0800, 0x08FF, 0x1400};
    const struct {
        const char* fault;  // the board's, or none
        bool b12K;          // else End-4K mode
        DWORD adr;
        std::size_t n;
        DWORD errAdr;
        std::string box;  // before "Write failed!"
    } cases[] = {
        {"fault W6 fail times=1", true, 0x1020, 1, 0x1020, ""},
        {"", true, 0x0810, 1, 0x0810,
         "Code in the protected page area 0x0800-0x08FF cannot be downloaded (address 0x0810)."},
        {"", true, 0x07FF, 2, 0x0800,
         "Code in the protected page area 0x0800-0x08FF cannot be downloaded (address 0x0800)."},
        {"", true, 0x1410, 1, 0x1410,
         "The 12K page lock keeps 0x1400-0x1FFF out of flash, and the program has code at 0x1410. Keep the program "
         "below 0x0800, or choose \\\"End 4K Mode\\\" on the \\\"Page Lock Mode\\\" page of the settings "
         "(FUNC_PAGE_LOCK_WITH_12K in the project option file)."},
        {"", true, 0x13FE, 4, 0x1400, "0x1400-0x1FFF out of flash, and the program has code at 0x1400."},
        {"", false, 0x17FE, 4, 0x1800,
         "Code in the protected page area 0x1800-0x1BFF cannot be downloaded (address 0x1800)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.adr << " " << c.fault);
        g_OzmiInfo.m_bPageLock12K = c.b12K;
        g_OzmiInfo.m_bPageLockEnd4K = !c.b12K;
        platform::ui::ClearJournal();
        m_Ide.Clear();
        const std::vector<BYTE> flash = Dump("code", 0, kFlashSize);
        const std::vector<BYTE> image(g_OzmiInfo._pROMBuf.get(), g_OzmiInfo._pROMBuf.get() + 2 * CODE_IMAGE_SIZE);
        if (*c.fault)
            Ctl(c.fault);
        EXPECT_EQ(AG_WRITEFAILED, Write(kCode | c.adr, std::vector<BYTE>(c.n, 0x66), &err));
        Ctl("fault clear");
        EXPECT_EQ(kCode | c.errAdr, err);
        const std::vector<std::string> boxes = platform::ui::Journal();
        ASSERT_EQ(c.box.empty() ? 1u : 2u, boxes.size());
        EXPECT_EQ(kWriteFailed, boxes.back());
        if (!c.box.empty()) {
            EXPECT_NE(std::string::npos, boxes[0].find(c.box)) << boxes[0];
        }
        EXPECT_EQ(flash, Dump("code", 0, kFlashSize));
        EXPECT_TRUE(std::equal(image.begin(), image.end(), g_OzmiInfo._pROMBuf.get()));
        EXPECT_TRUE(m_Ide.Posted().empty());
    }
    // Past the End-4K window the code is written; a write after the refused ones goes on as ever.
    EXPECT_EQ(AG_OK, Write(kCode | 0x1410, {0x67}));
    EXPECT_EQ(0x67, Dump("code", 0x1410, 1)[0]);
    EXPECT_EQ(0x67, ReadByte(kCode | 0x1410));
}

}  // namespace
}  // namespace targettest
