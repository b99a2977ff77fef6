#include "core/Registers.h"

#include <cstddef>
#include <cstring>

#include "core/RunControl.h"
#include "core/TargetContext.h"
#include "ice/BoardStatus.h"

namespace {

// The SFR copies of the register record in the order WriteRegs compares them with the SFR image.
// PSW, ACC and SFR 0xF8 reach the target with the break-return context, which takes them from the
// record, and SP with it from the status block; B has no place there and goes to the board, so that no
// edit of the register view is lost at the next step or run.
struct SfrCopy {
    BYTE bySfr;
    std::size_t nField;  // offset in RegisterRecord
    bool bToBoard;
};

constexpr SfrCopy kSfrCopies[] = {
    {0x81, offsetof(RegisterRecord, SP), false},       {0xD0, offsetof(RegisterRecord, PSW), false},
    {0xF0, offsetof(RegisterRecord, B), true},         {0xE0, offsetof(RegisterRecord, ACC), false},
    {0x80, offsetof(RegisterRecord, P0), true},        {0x90, offsetof(RegisterRecord, P1), true},
    {0xA0, offsetof(RegisterRecord, P2), true},        {0xB0, offsetof(RegisterRecord, P3), true},
    {0xF8, offsetof(RegisterRecord, SfrF8), false},    {0x91, offsetof(RegisterRecord, Sfr91) + 0, true},
    {0x92, offsetof(RegisterRecord, Sfr91) + 1, true}, {0x93, offsetof(RegisterRecord, Sfr91) + 2, true},
    {0x94, offsetof(RegisterRecord, Sfr91) + 3, true}, {0x95, offsetof(RegisterRecord, Sfr91) + 4, true},
    {0x96, offsetof(RegisterRecord, Sfr91) + 5, true}, {0x9A, offsetof(RegisterRecord, Sfr9A) + 0, true},
    {0x9B, offsetof(RegisterRecord, Sfr9A) + 1, true}, {0x9C, offsetof(RegisterRecord, Sfr9A) + 2, true},
};

BYTE& Field(RegisterRecord& rec, std::size_t nField) { return reinterpret_cast<BYTE*>(&rec)[nField]; }
BYTE Field(const RegisterRecord& rec, std::size_t nField) { return reinterpret_cast<const BYTE*>(&rec)[nField]; }

}  // namespace

void ReadRegs()
{
    TargetLock lock(TargetMutex());
    DriverState& s = _gDrvState;
    if (s.bRegsValid || s.bRunning)
        return;
    RegisterRecord& rec = s.RegRecord;
    rec.dwPC = ReadPC();
    s.dwRunPC = rec.dwPC;
    for (const SfrCopy& c : kSfrCopies)
        Field(rec, c.nField) = s.SfrImage[SfrIndex(c.bySfr)];
    rec.SfrF9 = s.SfrImage[SfrIndex(0xF9)];
    const CBoardStatus st = TargetIce().HaltStatus();
    rec.DPL0 = st.DptrByte(0, 0);
    rec.DPH0 = st.DptrByte(0, 1);
    rec.DPL1 = st.DptrByte(1, 0);
    rec.DPH1 = st.DptrByte(1, 1);
    std::memcpy(rec.R, s.IramImage + RegisterBankBase(rec.PSW), sizeof(rec.R));
}

void WriteRegs(const RegisterRecord* pRec)
{
    TargetLock lock(TargetMutex());
    DriverState& s = _gDrvState;
    const RegisterRecord rec = *pRec;
    // R0-R7 reach the board with the next step or run.
    std::memcpy(s.IramImage + RegisterBankBase(rec.PSW), rec.R, sizeof(rec.R));
    CBoardStatus st = TargetIce().HaltStatus();
    st.SetDptrByte(0, 0, rec.DPL0);
    st.SetDptrByte(0, 1, rec.DPH0);
    st.SetDptrByte(1, 0, rec.DPL1);
    st.SetDptrByte(1, 1, rec.DPH1);
    const bool bSecond = (rec.SfrF8 & 1) != 0;
    s.SfrImage[SfrIndex(0x82)] = bSecond ? rec.DPL1 : rec.DPL0;
    s.SfrImage[SfrIndex(0x83)] = bSecond ? rec.DPH1 : rec.DPH0;
    for (const SfrCopy& c : kSfrCopies) {
        BYTE& image = s.SfrImage[SfrIndex(c.bySfr)];
        const BYTE value = Field(rec, c.nField);
        if (image == value)
            continue;
        image = value;
        if (c.bySfr == 0x81)
            st.SetSP(value);
        if (c.bToBoard)
            TargetIce().API_ICE_WriteSFR(TargetDevice(), c.bySfr, value);
        break;
    }
    SetPC(rec.dwPC);
    s.RegRecord = rec;
}
