#include "core/target/Registers.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "core/target/RunControl.h"
#include "core/target/RunSteps.h"
#include "core/target/SfrWrite.h"
#include "core/target/TargetContext.h"
#include "core/target/TargetMemory.h"
#include "ice/BoardStatus.h"

namespace {

// The SFR copies of the register record. PSW, ACC and SFR 0xF8 reach the target with the break-return
// context, which takes them from the record, and SP with it from the status block; B has no place there
// and goes to the board, so that no edit of the register view is lost at the next step or run.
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

// Only what the caller changed against the record goes to the images and the board: the record's other
// copies may be older than a memory write made since, and writing them would take that write back. An
// SFR the board refused keeps, in the images and the record, what the board holds.
BOOL WriteRegs(const RegisterRecord* pRec)
{
    TargetLock lock(TargetMutex());
    DriverState& s = _gDrvState;
    RegisterRecord rec = *pRec;
    const RegisterRecord& was = s.RegRecord;
    // R0-R7 go to the board at once, as a memory write of the bank does; one the board refused keeps
    // what it holds.
    const std::size_t bank = RegisterBankBase(rec.PSW);
    // (A register the record had as the bank holds it is no edit: a change of bank loads the record
    // with the new bank's.)
    BOOL bAll = TRUE;
    BYTE* pBank = s.IramImage + bank;
    std::size_t nFirst = sizeof(rec.R), nEnd = 0;
    for (std::size_t i = 0; i < sizeof(rec.R); ++i)
        if (rec.R[i] != was.R[i] && rec.R[i] != pBank[i]) {
            nFirst = std::min(nFirst, i);
            nEnd = i + 1;
        }
    if (nFirst < nEnd) {
        BYTE abWas[sizeof(rec.R)];
        std::memcpy(abWas, pBank, sizeof abWas);
        for (std::size_t i = nFirst; i < nEnd; ++i)
            if (rec.R[i] != was.R[i])
                pBank[i] = rec.R[i];
        CacheInvalidate(static_cast<DWORD>(HOST_SPACE_DATA) << 24 | static_cast<DWORD>(bank + nFirst), nEnd - nFirst);
        if (!WriteLowIramThrough(static_cast<BYTE>(bank + nFirst), static_cast<BYTE>(bank + nEnd))) {
            std::memcpy(pBank, abWas, sizeof abWas);
            bAll = FALSE;
        }
    }
    std::memcpy(rec.R, pBank, sizeof(rec.R));
    CBoardStatus st = TargetIce().HaltStatus();
    const BYTE abDptr[2][2] = {{rec.DPL0, rec.DPH0}, {rec.DPL1, rec.DPH1}};
    const BYTE abDptrWas[2][2] = {{was.DPL0, was.DPH0}, {was.DPL1, was.DPH1}};
    for (int dptr = 0; dptr < 2; ++dptr)
        for (int half = 0; half < 2; ++half)
            if (abDptr[dptr][half] != abDptrWas[dptr][half])
                st.SetDptrByte(dptr, half, abDptr[dptr][half]);
    const int active = rec.SfrF8 & 1;
    s.SfrImage[SfrIndex(0x82)] = st.DptrByte(active, 0);
    s.SfrImage[SfrIndex(0x83)] = st.DptrByte(active, 1);
    for (const SfrCopy& c : kSfrCopies) {
        BYTE& value = Field(rec, c.nField);
        if (value == Field(was, c.nField))
            continue;
        // What goes to the board shows as the board reads it back (a port its pins).
        if (c.bToBoard) {
            BYTE byHeld = Field(was, c.nField);
            if (!WriteSfrReadBack(c.bySfr, value, byHeld))
                bAll = FALSE;
            value = byHeld;
        }
        s.SfrImage[SfrIndex(c.bySfr)] = value;
        if (c.bySfr == 0x81)
            st.SetSP(value);
    }
    SetPC(rec.dwPC);
    s.RegRecord = rec;
    KeepPswParity();
    return bAll;
}

void KeepPswParity()
{
    TargetLock lock(TargetMutex());
    DriverState& s = _gDrvState;
    BYTE& psw = s.SfrImage[SfrIndex(0xD0)];
    psw = static_cast<BYTE>((psw & ~1u) | (std::popcount(s.SfrImage[SfrIndex(0xE0)]) & 1));
    RegisterRecord& rec = s.RegRecord;
    rec.PSW = static_cast<BYTE>((rec.PSW & ~1u) | (std::popcount(rec.ACC) & 1));
}

void KeepSfrInRecord(BYTE bySfr, BYTE byValue)
{
    TargetLock lock(TargetMutex());
    RegisterRecord& rec = _gDrvState.RegRecord;
    if (bySfr == 0xF9)
        rec.SfrF9 = byValue;
    for (const SfrCopy& c : kSfrCopies)
        if (c.bySfr == bySfr)
            Field(rec, c.nField) = byValue;
    if (bySfr == 0x81)
        TargetIce().HaltStatus().SetSP(byValue);
}
