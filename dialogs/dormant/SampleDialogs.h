// The sample peripheral dialogs: two "Modeless Dialog" windows and "Timer/Counter 3", each with a
// dialog record of the IDE's extension kind (window, saved place, update and close functions). No
// extension-menu row refers to these records, so nothing in the driver opens them.
//
//   ToggleSampleDialog(which)   opens the dialog without a parent, or closes it when it is open
//   CloseSampleDialog(record)   the records' close function: sends WM_CLOSE, clears the record
//   SampleDialogRecord(which)   the record; its saved place is kept from one opening to the next
//
// "Timer/Counter 3" shows the registers T3CON, T3MOD, TH3 and TL3 from the process-wide variables
// below (nothing sets them); its record's update function refreshes the controls whose register
// changed since the last refresh (all of them at the first).
#pragma once
#include "common/HostRecords.h"
#include "platform/WinTypes.h"
#include "platform/ui/Dialog.h"

enum SampleDialog { kSampleModeless1, kSampleModeless2, kSampleTimerCounter3, kSampleDialogCount };

inline constexpr int IDD_SAMPLE_MODELESS = 5104;
inline constexpr int IDD_SAMPLE_TIMER3 = 5132;
inline constexpr int IDC_T3_T3CON = 1035;
inline constexpr int IDC_T3_T3MOD = 1036;
inline constexpr int IDC_T3_TH3 = 1037;
inline constexpr int IDC_T3_TL3 = 1038;
inline constexpr int IDC_T3_MODE = 1039;
inline constexpr int IDC_T3_COUNTER = 1040;
inline constexpr int IDC_T3_GATE = 1041;
inline constexpr int IDC_T3_TR3 = 1042;
inline constexpr int IDC_T3_TF3 = 1043;
inline constexpr int IDC_T3_STATUS = 1842;

extern BYTE g_byT3CON;
extern BYTE g_byT3MOD;
extern BYTE g_byTH3;
extern BYTE g_byTL3;

ExtMenuDialog& SampleDialogRecord(SampleDialog which);
void ToggleSampleDialog(SampleDialog which);
void CloseSampleDialog(ExtMenuDialog* pRecord);
// The open dialog of a record; null while it is closed.
platform::ui::Dialog* SampleDialogWindow(SampleDialog which);
