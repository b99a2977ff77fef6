/*
 * Each of the three sample dialogs has two entries at the same index of the SampleDialog enum: an
 * extension record in s_Records and, once first opened, its window object in s_Dialogs.
 * ToggleSampleDialog builds a plain modeless dialog or the Timer/Counter 3 dialog from an in-code
 * template and creates it with the driver's resources selected. Only after that succeeds does it
 * mark the record open and keep the window. CloseSampleDialog finds the slot by the record's
 * address. ResetSampleDialogs also drops the window objects and puts the records and the four
 * register bytes back to their load-time values.
 */
#include "dialogs/dormant/SampleDialogs.h"

#include <memory>

#include "core/session/CHalvorinApp.h"
#include "core/session/DriverState.h"
#include "dialogs/DialogGlobals.h"
#include "dialogs/ExtRecordDialog.h"
#include "dialogs/NumberEntry.h"
#include "platform/ui/WindowRegistry.h"
#include "platform/window/Window.h"

using namespace platform::ui;

BYTE g_byT3CON = 0;
BYTE g_byT3MOD = 0;
BYTE g_byTH3 = 0;
BYTE g_byTL3 = 0;

namespace {

constexpr char kDummyText[] = "A dummy modeless dialog with no functions !";

void UpdateTimerCounter3();
void UpdateNothing() { }

// Load-time records kept constant so ResetSampleDialogs can copy them back. The place starts as
// all -1, and only the third entry's update function does any work.
constexpr ExtMenuDialog kRecordsAtLoad[kSampleDialogCount] = {
    {0, nullptr, nullptr, {-1, -1, -1, -1}, &UpdateNothing, &CloseSampleDialog, 0},
    {0, nullptr, nullptr, {-1, -1, -1, -1}, &UpdateNothing, &CloseSampleDialog, 0},
    {0, nullptr, nullptr, {-1, -1, -1, -1}, &UpdateTimerCounter3, &CloseSampleDialog, 0},
};
// Entries must follow the enum order, because SampleDialogRecord and SlotOf index this array by
// it.
ExtMenuDialog s_Records[kSampleDialogCount] = {kRecordsAtLoad[0], kRecordsAtLoad[1], kRecordsAtLoad[2]};

DialogTemplate ModelessTemplate()
{
    DialogTemplate t{IDD_SAMPLE_MODELESS, "Modeless Dialog", 186, 60, "MS Sans Serif", 8, {}};
    t.controls = {{-1, ControlType::Static, kDummyText, true, true, false, false, 14, 20, 160, 10}};
    return t;
}

DialogTemplate TimerCounter3Template()
{
    DialogTemplate t{IDD_SAMPLE_TIMER3, "Timer/Counter 3", 200, 130, "MS Sans Serif", 8, {}};
    t.controls = {
        {-1, ControlType::Static, kDummyText, true, true, false, false, 7, 4, 186, 10},
        {-2, ControlType::Static, "T3CON", true, true, false, false, 7, 20, 30, 10},
        {IDC_T3_T3CON, ControlType::Edit, "", true, true, false, false, 40, 18, 40, 12},
        {-3, ControlType::Static, "T3MOD", true, true, false, false, 100, 20, 30, 10},
        {IDC_T3_T3MOD, ControlType::Edit, "", true, true, false, false, 133, 18, 40, 12},
        {-4, ControlType::Static, "TH3", true, true, false, false, 7, 36, 30, 10},
        {IDC_T3_TH3, ControlType::Edit, "", true, true, false, false, 40, 34, 40, 12},
        {-5, ControlType::Static, "TL3", true, true, false, false, 100, 36, 30, 10},
        {IDC_T3_TL3, ControlType::Edit, "", true, true, false, false, 133, 34, 40, 12},
        {IDC_T3_MODE, ControlType::ComboBox, "", true, true, false, false, 7, 54, 120, 60},
        {IDC_T3_COUNTER, ControlType::ComboBox, "", true, true, false, false, 133, 54, 60, 40},
        {IDC_T3_GATE, ControlType::CheckBox, "GATE", true, true, true, false, 7, 74, 40, 10},
        {IDC_T3_TR3, ControlType::CheckBox, "TR3", true, true, true, false, 55, 74, 40, 10},
        {IDC_T3_TF3, ControlType::CheckBox, "TF3", true, true, true, false, 103, 74, 40, 10},
        {IDC_T3_STATUS, ControlType::Static, "", true, true, false, false, 7, 92, 80, 10},
    };
    return t;
}

class CTimerCounter3Dlg : public CExtRecordDialog {
public:
    explicit CTimerCounter3Dlg(ExtMenuDialog& record) : CExtRecordDialog(TimerCounter3Template(), record) { }

    // Writes only the registers whose value differs from the one last shown. Because the first
    // call seeds the shown copy with each value's complement (0x00 is taken as already showing
    // 0xFF), every control is written once.
    void Refresh()
    {
        const BYTE now[4] = {g_byT3CON, g_byT3MOD, g_byTH3, g_byTL3};
        if (m_bFirstRefresh) {
            for (int i = 0; i < 4; ++i)
                m_abyShown[i] = static_cast<BYTE>(~now[i]);
            m_bFirstRefresh = false;
        }
        static constexpr int kEdits[4] = {IDC_T3_T3CON, IDC_T3_T3MOD, IDC_T3_TH3, IDC_T3_TL3};
        for (int i = 0; i < 4; ++i) {
            if (now[i] == m_abyShown[i])
                continue;
            m_abyShown[i] = now[i];
            ShowHexEntry(*this, kEdits[i], HexEntry::Byte, now[i]);
            // In T3MOD, bits 4–5 give the mode index (0–3, matching the four combo entries), bit 6
            // selects Timer or Counter, and bit 7 sets GATE. For example, 0x90 gives mode 1 ("16
            // Bit"), Timer, and GATE checked.
            if (kEdits[i] == IDC_T3_T3MOD) {
                SetCurSel(IDC_T3_MODE, (now[i] >> 4) & 3);
                SetCurSel(IDC_T3_COUNTER, (now[i] >> 6) & 1);
                CheckDlgButton(IDC_T3_GATE, (now[i] >> 7) & 1);
            } else if (kEdits[i] == IDC_T3_T3CON) {
                // In T3CON, bit 6 drives both TR3 and the Run/Stop text, and bit 7 drives TF3.
                CheckDlgButton(IDC_T3_TR3, (now[i] >> 6) & 1);
                CheckDlgButton(IDC_T3_TF3, (now[i] >> 7) & 1);
                SetDlgItemText(IDC_T3_STATUS, (now[i] & 0x40) ? "Run" : "Stop");
            }
        }
    }

protected:
    bool OnInitDialog() override
    {
        // The combo strings must be added before Refresh, so that the SetCurSel indices exist.
        CExtRecordDialog::OnInitDialog();
        for (const char* mode :
             {"0: 13 Bit Timer/Counter", "1: 16 Bit Timer/Counter", "2: 8 Bit auto-reload", "3: Disabled"})
            AddString(IDC_T3_MODE, mode);
        AddString(IDC_T3_COUNTER, "Timer");
        AddString(IDC_T3_COUNTER, "Counter");
        Refresh();
        return true;
    }

private:
    bool m_bFirstRefresh = true;
    BYTE m_abyShown[4] = {};
};

// A window object stays here after its window closes and is replaced at the next opening. A closed
// one reports IsOpen false, so SampleDialogWindow then returns null.
std::unique_ptr<CExtRecordDialog> s_Dialogs[kSampleDialogCount];

// Matches by address, so any pointer that is not one of s_Records gives -1.
int SlotOf(const ExtMenuDialog* pRecord)
{
    for (int i = 0; i < kSampleDialogCount; ++i)
        if (pRecord == &s_Records[i])
            return i;
    return -1;
}

void UpdateTimerCounter3()
{
    // The slot is empty before the first opening, and it holds a CTimerCounter3Dlg only once the
    // toggle has created one.
    if (auto* dlg = dynamic_cast<CTimerCounter3Dlg*>(s_Dialogs[kSampleTimerCounter3].get()); dlg && dlg->IsOpen())
        dlg->Refresh();
}

}  // namespace

ExtMenuDialog& SampleDialogRecord(SampleDialog which) { return s_Records[which]; }

Dialog* SampleDialogWindow(SampleDialog which)
{
    Dialog* dlg = s_Dialogs[which].get();
    return dlg && dlg->IsOpen() ? dlg : nullptr;
}

void ToggleSampleDialog(SampleDialog which)
{
    ExtMenuDialog& record = s_Records[which];
    // A non-null hWnd in the record means the dialog is open, so the toggle closes it instead.
    if (record.hWnd) {
        CloseSampleDialog(&record);
        return;
    }
    std::unique_ptr<CExtRecordDialog> dlg;
    if (which == kSampleTimerCounter3)
        dlg = std::make_unique<CTimerCounter3Dlg>(record);
    else
        dlg = std::make_unique<CExtRecordDialog>(ModelessTemplate(), record);
    {
        // The resource switch lasts only for Create. If Create fails, the new object is discarded
        // and the record stays closed.
        ResourceSwitch resources(_gDrvState.hResInstance ? _gDrvState.hResInstance : theApp.GetInstanceHandle());
        if (!dlg->Create(nullptr))
            return;
    }
    // The old object in the slot is replaced only after the new window exists.
    record.nOpen = 1;
    record.hWnd = dlg->GetSafeHwnd();
    s_Dialogs[which] = std::move(dlg);
}

void CloseSampleDialog(ExtMenuDialog* pRecord)
{
    const int slot = SlotOf(pRecord);
    if (slot < 0)
        return;
    // WM_CLOSE is sent synchronously. The record is cleared afterwards even when no window was
    // open.
    if (Dialog* dlg = SampleDialogWindow(static_cast<SampleDialog>(slot)))
        platform::win::SendMessage(dlg->GetSafeHwnd(), WM_CLOSE, 0, 0);
    pRecord->nOpen = 0;
    pRecord->hWnd = nullptr;
}

void ResetSampleDialogs()
{
    // The window is closed while its object still exists, the object is then freed, and the record
    // copy from kRecordsAtLoad discards the saved place.
    for (int i = 0; i < kSampleDialogCount; ++i) {
        CloseSampleDialog(&s_Records[i]);
        s_Dialogs[i].reset();
        s_Records[i] = kRecordsAtLoad[i];
    }
    g_byT3CON = g_byT3MOD = g_byTH3 = g_byTL3 = 0;
}
