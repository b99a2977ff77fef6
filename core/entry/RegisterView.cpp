// The register view the IDE shows: two groups of items whose texts it asks for with RegGet and whose
// edits it hands back with RegSet. The view works on a copy of the register record that the IDE's
// refresh request fills.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/session/COzmiInfo.h"
#include "core/session/Globals.h"
#include "core/session/HostOutput.h"
#include "core/target/Registers.h"
#include "core/target/RunControl.h"
#include "core/target/RunSteps.h"
#include "core/target/TargetContext.h"

namespace {

constexpr std::uint32_t kModeMask = 0xF0000000u;
constexpr std::uint32_t kModeNothing = 0x40000000u;
constexpr std::uint32_t kModeRefresh = 0x80000000u;
constexpr WORD kPcCode = 0x17;

enum class Shown { Byte, Word, Field, None };

struct PswField {
    BYTE byMask;
    BYTE byShift;
};
// p, f1, ov, rs, f0, ac, cy
constexpr PswField kPswFields[7] = {{0x01, 0}, {0x02, 1}, {0x04, 2}, {0x18, 3}, {0x20, 5}, {0x40, 6}, {0x80, 7}};

RegisterRecord s_View{};

constexpr RegViewGroup kGroupsAtLoad[2] = {{0, 1, "Regs"}, {0, 1, "Sys"}};
RegViewGroup s_Groups[2] = {kGroupsAtLoad[0], kGroupsAtLoad[1]};

RegViewItem MakeItem(BYTE nGroup, WORD wCode, const char* pszName)
{
    RegViewItem item{};
    item.bOne = 1;
    item.nGroup = nGroup;
    item.wCode = wCode;
    std::snprintf(item.szName, sizeof(item.szName), "%s", pszName);
    item.bIsPC = wCode == kPcCode;
    item.bNamed = pszName[0] != '\0';
    item.bChanged = item.bIsPC;
    return item;
}

// The items as the view hands them over first; the IDE's refreshes then keep their texts and marks.
std::array<RegViewItem, 34> ItemsAtLoad()
{
    return {
        MakeItem(0, 0x00, "r0"),       MakeItem(0, 0x01, "r1"),       MakeItem(0, 0x02, "r2"),
        MakeItem(0, 0x03, "r3"),       MakeItem(0, 0x04, "r4"),       MakeItem(0, 0x05, "r5"),
        MakeItem(0, 0x06, "r6"),       MakeItem(0, 0x07, "r7"),       MakeItem(1, 0x10, "a"),
        MakeItem(1, 0x11, "b"),        MakeItem(1, 0x12, "sp"),       MakeItem(1, 0x13, "dptr0"),
        MakeItem(1, 0x14, "dptr1"),    MakeItem(1, 0x15, "sts"),      MakeItem(1, 0x16, "auxc"),
        MakeItem(1, 0x17, "PC  $"),    MakeItem(1, 0x18, "p0cmos"),   MakeItem(1, 0x19, "p0pun"),
        MakeItem(1, 0x1A, "clkctrl1"), MakeItem(1, 0x1B, "clkctrl2"), MakeItem(1, 0x1C, "intflg"),
        MakeItem(1, 0x1D, "p1inte"),   MakeItem(1, 0x1E, "pwm0duty"), MakeItem(1, 0x1F, "pwm0prd"),
        MakeItem(1, 0x20, "pwm0ctrl"), MakeItem(1, 0x100, "psw"),     MakeItem(1, 0x101, "p"),
        MakeItem(1, 0x102, "f1"),      MakeItem(1, 0x103, "ov"),      MakeItem(1, 0x104, "rs"),
        MakeItem(1, 0x105, "f0"),      MakeItem(1, 0x106, "ac"),      MakeItem(1, 0x107, "cy"),
        MakeItem(1, 0x108, ""),
    };
}

std::array<RegViewItem, 34> s_Items = ItemsAtLoad();

RegViewDesc DescAtLoad()
{
    return {2, static_cast<std::int32_t>(s_Items.size()), s_Groups, s_Items.data(), &RegGet, &RegSet};
}

RegViewDesc s_Desc = DescAtLoad();

// The SFR copy an item code from 0x18 to 0x20 stands for.
BYTE* SfrCopyOfCode(RegisterRecord& rec, WORD wCode)
{
    return wCode < 0x1E ? &rec.Sfr91[wCode - 0x18] : &rec.Sfr9A[wCode - 0x1E];
}

WORD Dptr(BYTE lo, BYTE hi) { return static_cast<WORD>(hi << 8 | lo); }

// The value of an item and how it is shown; false for a code the view does not know.
bool ItemValue(WORD wCode, std::uint32_t& value, Shown& shown)
{
    RegisterRecord& v = s_View;
    shown = Shown::Byte;
    if (wCode <= 0x07) {
        value = v.R[wCode];
        return true;
    }
    switch (wCode) {
    case 0x10: value = v.ACC; return true;
    case 0x11: value = v.B; return true;
    case 0x12: value = v.SP; return true;
    case 0x13:
        value = Dptr(v.DPL0, v.DPH0);
        shown = Shown::Word;
        return true;
    case 0x14:
        value = Dptr(v.DPL1, v.DPH1);
        shown = Shown::Word;
        return true;
    case 0x15: value = v.SfrF9; return true;
    case 0x16: value = v.SfrF8; return true;
    case 0x100: value = v.PSW; return true;
    case 0x108:
        value = 0;
        shown = Shown::None;
        return true;
    default: break;
    }
    if (wCode >= 0x18 && wCode <= 0x20) {
        value = *SfrCopyOfCode(v, wCode);
        return true;
    }
    if (wCode >= 0x101 && wCode <= 0x107) {
        const PswField& f = kPswFields[wCode - 0x101];
        value = (v.PSW & f.byMask) >> f.byShift;
        shown = Shown::Field;
        return true;
    }
    value = 0;
    shown = Shown::None;
    return false;
}

void ShowPC(RegViewItem* pItem)
{
    if (s_View.dwPC != pItem->dwPrevious || pItem->szText[0] == '\0') {
        std::snprintf(pItem->szText, sizeof(pItem->szText), "0x%04x", static_cast<unsigned>(s_View.dwPC & 0xFFFF));
        pItem->bRedraw = 1;
    }
    pItem->dwPrevious = s_View.dwPC;
    pItem->bChanged = 0;
}

void ShowItem(RegViewItem* pItem)
{
    pItem->bRedraw = 0;
    if (pItem->wCode == kPcCode) {
        ShowPC(pItem);
    } else {
        std::uint32_t value = 0;
        Shown shown = Shown::None;
        ItemValue(pItem->wCode, value, shown);
        if (value != pItem->dwPrevious || pItem->szText[0] == '\0') {
            static const char* const kFormats[] = {"0x%02x", "0x%04x", "%d       "};
            if (shown != Shown::None)
                std::snprintf(pItem->szText, sizeof(pItem->szText), kFormats[static_cast<int>(shown)], value);
        }
        if (value != pItem->dwPrevious) {
            pItem->bChanged = 1;
            pItem->bRedraw = 1;
        } else if (pItem->bChanged) {
            pItem->bChanged = 0;
            pItem->bRedraw = 1;
        }
        pItem->dwPrevious = value;
    }
    pItem->dwReserved = 0;
}

void StopIfDisconnected()
{
    if (_gDrvState.bDisconnected) {
        g_OzmiInfo.StopTarget();
        TellHostDisconnected();
    }
}

template <class T>
T Load(const void* pValue)
{
    T value;
    std::memcpy(&value, pValue, sizeof(value));
    return value;
}

void ReloadBank(RegisterRecord& v) { std::memcpy(v.R, _gDrvState.IramImage + RegisterBankBase(v.PSW), sizeof(v.R)); }

// Applies an edit of the view to a record; false for a code the view does not edit.
bool EditRecord(RegisterRecord& v, WORD wCode, const void* pValue)
{
    if (wCode <= 0x07) {
        v.R[wCode] = Load<BYTE>(pValue);
        return true;
    }
    switch (wCode) {
    case 0x10: v.ACC = Load<BYTE>(pValue); return true;
    case 0x11: v.B = Load<BYTE>(pValue); return true;
    case 0x12: v.SP = Load<BYTE>(pValue); return true;
    case 0x13:
    case 0x14: {
        const WORD w = Load<WORD>(pValue);
        (wCode == 0x13 ? v.DPL0 : v.DPL1) = static_cast<BYTE>(w);
        (wCode == 0x13 ? v.DPH0 : v.DPH1) = static_cast<BYTE>(w >> 8);
        return true;
    }
    case 0x15: v.SfrF9 = Load<BYTE>(pValue); return true;
    case 0x16: v.SfrF8 = Load<BYTE>(pValue); return true;
    case kPcCode: v.dwPC = (Load<std::uint32_t>(pValue) & 0xFFFF) | SPACE_ERROR_CODE; return true;
    case 0x100:
        v.PSW = Load<BYTE>(pValue);
        ReloadBank(v);
        return true;
    default: break;
    }
    if (wCode >= 0x18 && wCode <= 0x20) {
        *SfrCopyOfCode(v, wCode) = Load<BYTE>(pValue);
        return true;
    }
    if (wCode >= 0x101 && wCode <= 0x107) {
        const PswField& f = kPswFields[wCode - 0x101];
        v.PSW = static_cast<BYTE>((v.PSW & ~f.byMask) | ((Load<BYTE>(pValue) << f.byShift) & f.byMask));
        ReloadBank(v);
        return true;
    }
    return false;
}

}  // namespace

void InitRegView() { HostCallback(HOST_CB_REGVIEW, &s_Desc); }

void ResetRegisterView()
{
    s_View = {};
    std::copy(std::begin(kGroupsAtLoad), std::end(kGroupsAtLoad), s_Groups);
    s_Items = ItemsAtLoad();
    s_Desc = DescAtLoad();
}

void RegGet(RegViewItem* pItem, std::uint32_t nMode)
{
    if (_gDrvState.bDisconnected || !pItem)
        return;
    switch (nMode & kModeMask) {
    case kModeNothing: return;
    case kModeRefresh: {
        // The view takes the registers of the target's halt, read first when it is not yet; while it
        // cannot be, the view keeps what it showed.
        if (HaltImagesReady()) {
            ReadRegs();
            TargetLock lock(TargetMutex());
            s_View = _gDrvState.RegRecord;
            if (_gDrvState.pHostPC)
                *_gDrvState.pHostPC = s_View.dwPC;
        }
        StopIfDisconnected();
        return;
    }
    default: ShowItem(pItem); return;
    }
}

int RegSet(RegViewItem* pItem, const void* pValue)
{
    DebugPrintf("RegSet\n");
    if (_gDrvState.bDisconnected || _gDrvState.bRunning || !pItem || !pValue || !HaltImagesReady())
        return 0;
    BOOL bWritten = FALSE;
    {
        // The edit applies to the registers as they are now: the view copy may be older than a halt or a
        // memory write, and only the edited register is to reach the target.
        TargetLock lock(TargetMutex());
        ReadRegs();
        RegisterRecord rec = _gDrvState.RegRecord;
        if (!EditRecord(rec, pItem->wCode, pValue))
            return 0;
        bWritten = WriteRegs(&rec);
        s_View = _gDrvState.RegRecord;
    }
    StopIfDisconnected();
    return bWritten ? 1 : 0;
}
