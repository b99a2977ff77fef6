// The debugger entries behind AG_Init: memory, registers, breakpoints, running, serial data, history.
// Each applies the connected-state guard on entry and on exit; the work lives in the memory, register,
// breakpoint and run-control modules.
#include <cinttypes>
#include <cstring>

#include "core/entry/EntryGuard.h"
#include "core/entry/EntryTrace.h"
#include "core/session/COzmiInfo.h"
#include "core/session/HostOutput.h"
#include "core/target/Breakpoints.h"
#include "core/target/Registers.h"
#include "core/target/RunControl.h"
#include "core/target/RunSteps.h"
#include "core/target/TargetContext.h"
#include "core/target/TargetMemory.h"

namespace {

// The pointer's own value as an integer, for the PRIXPTR trace formats; what it points to is never
// read.
std::uintptr_t TraceValue(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// The top byte of an address selects its space, and ForceCodeSpace overwrites only that byte:
// 0x00011234 becomes 0xFF011234, keeping bank 0x01 and offset 0x1234.
constexpr DWORD kSpaceMask = 0xFF000000u;
constexpr DWORD kCodeSpace = 0xFF000000u;

DWORD ForceCodeSpace(DWORD dwAdr) { return (dwAdr & ~kSpaceMask) | kCodeSpace; }

// Opcode reads and writes always go to code space, whatever space byte the IDE put in the address.
bool IsCodeOnly(WORD nCode) { return nCode == AG_WROPC || nCode == AG_RDOPC; }

// A request of which nothing was served failed at its first address.
void FailAtFirstAddress(WORD nCode, HostAddress& a) { a.ErrAdr = IsCodeOnly(nCode) ? ForceCodeSpace(a.Adr) : a.Adr; }

// Without the IDE's window or a connected target there is no memory to show: a request fails at its
// first address rather than hand back the caller's buffer, or take bytes that go nowhere.
DWORD RefuseWithoutTarget(WORD nCode, HostAddress* pA)
{
    // Codes outside AG_READ..AG_RDOPC return AG_BADCODE and leave the address record untouched.
    if (nCode < AG_READ || nCode > AG_RDOPC)
        return AG_BADCODE;
    FailAtFirstAddress(nCode, *pA);
    // Both write codes report AG_WRITEFAILED; both read codes report AG_READFAILED.
    return nCode == AG_WRITE || nCode == AG_WROPC ? AG_WRITEFAILED : AG_READFAILED;
}

// StoreValue and LoadValue copy exactly sizeof(T) bytes through memcpy, so the caller's buffer
// need not be aligned for T, but it must hold that many bytes.
template <class T>
void StoreValue(void* pV, T value)
{
    std::memcpy(pV, &value, sizeof(value));
}

template <class T>
T LoadValue(const void* pV)
{
    T value;
    std::memcpy(&value, pV, sizeof(value));
    return value;
}

}  // namespace

// Checks run in a fixed order: the refusal guard (which marks the first address failed when pA is
// given), then the IDE window and target connection, then the code range. Only codes AG_READ
// through AG_RDOPC reach the target.
HX_EXPORT DWORD AG_MemAcc(WORD nCode, BYTE* pB, HostAddress* pA, DWORD nMany)
{
    if (MemoryAccessRefused()) {
        if (pA)
            FailAtFirstAddress(nCode, *pA);
        return AG_REFUSED;
    }
    if (!_gDrvState.hParentWnd || !g_OzmiInfo.IsTargetConnected())
        return RefuseWithoutTarget(nCode, pA);
    TracePrintf("AG_MemAcc :start nCode = %08X ;; *pB = %" PRIXPTR " ;; nMany = %X \n", nCode, TraceValue(pB),
                static_cast<unsigned>(nMany));

    // Indexed directly by nCode, so the names must stay in code order from AG_READ at index 1 to
    // AG_RDOPC at index 4.
    static const char* const kNames[] = {nullptr, "AG_READ", "AG_WRITE", "AG_WROPC", "AG_RDOPC"};
    DWORD nResult = AG_BADCODE;
    if (nCode >= AG_READ && nCode <= AG_RDOPC) {
        TracePrintf("AG_MemAcc :%s nCode = %08X ;; nA = %X ;; *pB = %" PRIXPTR " ;; nMany = %X \n", kNames[nCode],
                    nCode, pA->Adr, TraceValue(pB), static_cast<unsigned>(nMany));
        const bool bWrite = nCode == AG_WRITE || nCode == AG_WROPC;
        const bool bCodeOnly = IsCodeOnly(nCode);
        nResult = AG_OK;
        // An opcode read whose low 20 bits lie above the flash size is skipped and reports AG_OK
        // with ErrAdr unchanged. With a flash size of 0x10000, address 0xFF012345 gives 0x12345,
        // which is skipped. An address equal to the size is still read.
        if (nCode != AG_RDOPC || (pA->Adr & 0xFFFFF) <= ChipFlashSize()) {
            const DWORD dwAdr = bCodeOnly ? ForceCodeSpace(pA->Adr) : pA->Adr;
            // The read or write returns 0 when every byte was served, otherwise the failing
            // address, which is kept in ErrAdr for the IDE.
            pA->ErrAdr = bWrite ? WriteTargetMemory(dwAdr, pB, nMany) : ReadTargetMemory(dwAdr, pB, nMany);
            if (pA->ErrAdr != 0)
                nResult = bWrite ? AG_WRITEFAILED : AG_READFAILED;
        }
    }

    // The connection can drop during the access itself, so the check runs after the work; the
    // result computed above is still returned.
    if (IsDisconnected())
        LeaveDisconnected(TraceAtExit::LineAndClose,
                          platform::Format("AG_MemAcc :driver is disconnected nCode = %08X ;; *pB = %" PRIXPTR
                                           " ;; nMany = %X \n",
                                           nCode, TraceValue(pB), static_cast<unsigned>(nMany)));
    return nResult;
}

// AG_READ refreshes the driver's register record from the target; AG_WRITE sends the whole record.
// Both are refused until the last halt's images are ready.
HX_EXPORT DWORD AG_AllReg(WORD nCode, void* vp)
{
    if (RegisterAccessRefused())
        return AG_REFUSED;
    const std::uintptr_t v = TraceValue(vp);
    TracePrintf("AG_AllReg : start  (nCode = %08X ;; *vp = %" PRIXPTR " )\n", nCode, v);

    DWORD nResult = AG_OK;
    switch (nCode) {
    case AG_READ:
        TracePrintf("AG_AllReg : AG_READ  (nCode = %08X ;; *vp = %" PRIXPTR " )\n", nCode, v);
        if (!HaltImagesReady())
            nResult = AG_REFUSED;
        else
            ReadRegs();
        break;
    case AG_WRITE:
        TracePrintf("AG_AllReg : AG_WRITE  (nCode = %08X ;; *vp = %" PRIXPTR " )\n", nCode, v);
        // A record written before its halt is read would be taken back by that halt's refresh.
        if (!HaltImagesReady()) {
            nResult = AG_REFUSED;
            break;
        }
        WriteRegs(&_gDrvState.RegRecord);
        // Marks the record valid once it has been sent.
        _gDrvState.bRegsValid = 1;
        break;
    default:
        TracePrintf("AG_AllReg : AG_INVALOP  (nCode = %08X ;; *vp = %" PRIXPTR " )\n", nCode, v);
        nResult = AG_BADCODE;
        break;
    }

    if (IsDisconnected())
        LeaveDisconnected(
            TraceAtExit::Line,
            platform::Format("AG_AllReg : Driver is not conected  (nCode = %08X ;; *vp = %" PRIXPTR " )\n", nCode, v));
    return nResult;
}

// Register numbers 0 to 7 select R0 to R7; ACC, DPTR and PC have their own codes. Any other number
// returns AG_OK without reading or writing pV.
HX_EXPORT DWORD AG_RegAcc(WORD nCode, DWORD nReg, void* pV)
{
    if (RegisterAccessRefused())
        return AG_REFUSED;
    const std::uintptr_t v = TraceValue(pV);
    TracePrintf("AG_RegAcc : start  (nCode = %08X ;; *pV = %" PRIXPTR " ;; nReg = %X)\n", nCode, v,
                static_cast<unsigned>(nReg));

    DWORD nResult = AG_OK;
    // Registers the last halt left unread are neither shown nor written as the target's: that halt is
    // read first. A write changes a copy of the record as it is now: WriteRegs takes what differs from
    // the driver's record for the IDE's change.
    const bool bKnown = (nCode == AG_READ || nCode == AG_WRITE) && HaltImagesReady();
    if (bKnown)
        ReadRegs();
    // Copied after ReadRegs, so the copy holds the values of the halt just read.
    RegisterRecord rec = _gDrvState.RegRecord;
    switch (nCode) {
    case AG_READ:
        TracePrintf("AG_RegAcc : AG_READ  (nCode = %08X ;; *pV = %" PRIXPTR " ;; nReg = %X)\n", nCode, v,
                    static_cast<unsigned>(nReg));
        if (!bKnown) {
            nResult = AG_REFUSED;
            break;
        }
        if (nReg <= 7)
            StoreValue<BYTE>(pV, rec.R[nReg & 7]);
        else if (nReg == AG_REG_ACC)
            StoreValue<BYTE>(pV, rec.ACC);
        else if (nReg == AG_REG_DPTR)
            StoreValue<WORD>(pV, static_cast<WORD>(rec.DPH0 << 8 | rec.DPL0));
        else if (nReg == AG_REG_PC)
            StoreValue<DWORD>(pV, rec.dwPC);
        break;
    case AG_WRITE:
        TracePrintf("AG_RegAcc : AG_WRITE  (nCode = %08X ;; *pV = %" PRIXPTR " ;; nReg = %X)\n", nCode, v,
                    static_cast<unsigned>(nReg));
        if (!bKnown) {
            nResult = AG_REFUSED;
        } else if (nReg <= 7) {
            rec.R[nReg & 7] = LoadValue<BYTE>(pV);
            nResult = WriteRegs(&rec) ? AG_OK : AG_WRITEFAILED;
        } else if (nReg == AG_REG_ACC) {
            rec.ACC = LoadValue<BYTE>(pV);
            nResult = WriteRegs(&rec) ? AG_OK : AG_WRITEFAILED;
        } else if (nReg == AG_REG_DPTR) {
            // Split back the same way: 0xABCD stores 0xCD in DPL0 and 0xAB in DPH0.
            const WORD w = LoadValue<WORD>(pV);
            rec.DPL0 = static_cast<BYTE>(w);
            rec.DPH0 = static_cast<BYTE>(w >> 8);
            nResult = WriteRegs(&rec) ? AG_OK : AG_WRITEFAILED;
        } else if (nReg == AG_REG_PC) {
            // The PC does not go through WriteRegs. It is kept in dwRunPC and set with SetPC, and
            // the result stays AG_OK.
            _gDrvState.dwRunPC = LoadValue<DWORD>(pV);
            SetPC(_gDrvState.dwRunPC);
        }
        break;
    default:
        TracePrintf("AG_RegAcc : AG_INVALOP  (nCode = %08X ;; *pV = %" PRIXPTR " ;; nReg = %X)\n", nCode, v,
                    static_cast<unsigned>(nReg));
        nResult = AG_BADCODE;
        break;
    }

    if (IsDisconnected())
        LeaveDisconnected(TraceAtExit::LineAndClose,
                          platform::Format("AG_RegAcc : Driver is not connected  nCode = %08X ;; *pV = %" PRIXPTR
                                           " ;; nReg = %X\n",
                                           nCode, v, static_cast<unsigned>(nReg)));
    return nResult;
}

// Returns AG_OK for every code, including codes it does not handle, and AG_SETMEMATT only traces.
HX_EXPORT DWORD AG_MemAtt(WORD nCode, DWORD nAttr, HostAddress* pA)
{
    if (MemoryAccessRefused())
        return AG_REFUSED;
    TracePrintf("AG_MemAtt : start  (nCode = %08X ;; nAttr = %X ;; *pA = %" PRIXPTR ")\n", nCode,
                static_cast<unsigned>(nAttr), TraceValue(pA));

    switch (nCode) {
    case AG_MEMMAP:
        TracePrintf("AG_MemAtt : AG_MEMMAP  (nCode = %08X ;; nAttr = %X ;; pA->Adr = %X ;; pA->nLen = %X)\n", nCode,
                    static_cast<unsigned>(nAttr), pA->Adr, pA->nLen);
        // An attribute of 0 maps as 7. MapMemory keeps the bits 0xA007 of each word and ORs in the
        // new value, so a word of 0x0010 becomes 0x0007.
        MapMemory(pA->Adr, pA->nLen, static_cast<WORD>(nAttr ? nAttr : 7));
        pA->ErrAdr = 0;
        break;
    case AG_GETMEMATT:
        TracePrintf("AG_MemAtt : AG_GETMEMATT  (nCode = %08X ;; nAttr = %X ;; pA->Adr = %X ;; pA->nLen = %X)\n", nCode,
                    static_cast<unsigned>(nAttr), pA->Adr, pA->nLen);
        // Passes the address of the attribute word, which is null when its slot was never mapped.
        HostAddressSetAttr(*pA, GetAttrPtr(pA->Adr));
        break;
    case AG_SETMEMATT:
        TracePrintf("AG_MemAtt : AG_SETMEMATT  (nCode = %08X ;; nAttr = %X ;; pA->Adr = %X ;; pA->nLen = %X)\n", nCode,
                    static_cast<unsigned>(nAttr), pA->Adr, pA->nLen);
        break;
    default: break;
    }

    if (IsDisconnected())
        LeaveDisconnected(TraceAtExit::LineAndClose,
                          platform::Format("AG_MemAtt :driver is disconnected nCode = %08X ;; pA->Adr = %X ;; "
                                           "pA->nLen = %X\n",
                                           nCode, pA->Adr, pA->nLen));
    return AG_OK;
}

// When disconnected this returns 0 silently, whereas AG_BreakFunc and AG_GoStep call TellRefused
// first.
HX_EXPORT DWORD AG_BpInfo(WORD nCode, DWORD* pA)
{
    if (IsDisconnected())
        return 0;
    TracePrintf("AG_BpInfo : start  (nCode = %08X ;;)\n", nCode);
    const DWORD nResult = BpInfo(nCode, pA);
    if (IsDisconnected())
        LeaveDisconnected(TraceAtExit::LineAndClose,
                          platform::Format("AG_BpInfo : Driver is not connected  nCode = %08X ;; \n", nCode));
    return nResult;
}

HX_EXPORT HostBreakpoint* AG_BreakFunc(WORD nCode, DWORD n1, DWORD* pA, HostBreakpoint* pBp)
{
    if (IsDisconnected()) {
        TellRefused();
        return nullptr;
    }
    DebugPrintf("ADGI===AG_BreakFunc\n");
    TracePrintf("AG_BreakFunc : start  (nCode = %08X ;; )\n", nCode);
    // The breakpoint work lives in BreakFunc; n1 is not passed on.
    HostBreakpoint* pResult = BreakFunc(nCode, pA, pBp);
    if (IsDisconnected())
        LeaveDisconnected(TraceAtExit::LineAndClose,
                          platform::Format("AG_BreakFunc : Driver is not connected  nCode = %08X ;; *pA = %" PRIXPTR
                                           " ;; *pBp = %" PRIXPTR "\n",
                                           nCode, TraceValue(pA), TraceValue(pBp)));
    return pResult;
}

HX_EXPORT DWORD AG_GoStep(WORD nCode, DWORD nSteps, HostAddress* pA)
{
    if (IsDisconnected()) {
        TellRefused();
        return 0;
    }
    DebugPrintf("ADGI===AG_GoStep\n");
    // A stop that arrives while a run or step series goes on leaves the register record and the IDE's
    // PC variable to the call that runs, which refreshes them when it ends.
    const bool bStopsARun = nCode == AG_GOSTEP_STOP && _gDrvState.bRunning;
    const DWORD nResult = GoStep(nCode, nSteps, pA);
    if (IsDisconnected()) {
        LeaveDisconnected(TraceAtExit::None);
    } else if (!bStopsARun) {
        // The lock covers both the register read and the PC copy, so the IDE gets the PC of the
        // record just read.
        TargetLock lock(TargetMutex());
        ReadRegs();
        if (_gDrvState.pHostPC)
            *_gDrvState.pHostPC = _gDrvState.RegRecord.dwPC;
    }
    return nResult;
}

HX_EXPORT DWORD AG_Serial(WORD nCode, DWORD a, DWORD b, void* vp)
{
    if (IsDisconnected())
        return 0;
    DebugPrintf("ADGI===AG_Serial\n");
    // Only code 1 is forwarded: a, b and vp go into a zeroed HostSerialRecord whose address
    // travels as the message's LPARAM. Every code returns 0.
    if (nCode == 1) {
        HostSerialRecord record{};
        record.dwA = a;
        record.dwB = b;
        record.pData = vp;
        SendHostMessage(HOST_MSG_SERIAL, reinterpret_cast<LPARAM>(&record));
    }
    return 0;
}

// Apart from the disconnected check and a debug line, nothing happens here, and it always returns
// 0.
HX_EXPORT DWORD AG_HistFunc(DWORD n1, DWORD n2, DWORD n3, DWORD n4)
{
    if (IsDisconnected())
        return 0;
    DebugPrintf("AADGI===G_HistFunc\n");
    return 0;
}
