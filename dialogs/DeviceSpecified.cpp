/*
 * Builds a four-radio device choice from an in-code template. Each radio click is recorded as a
 * number from 1 to 4, which Selection returns.
 */
#include "dialogs/DeviceSpecified.h"

#include "platform/runtime/DebugOutput.h"

using namespace platform::ui;

namespace {

DialogTemplate DeviceSpecifiedTemplate()
{
    DialogTemplate t{IDD_DEVICE_SPECIFIED, "Select Debug Device", 120, 90, "MS Sans Serif", 8, {}};
    t.controls = {
        {IDC_DEVICE_1, ControlType::RadioButton, "Device 1", true, true, false, true, 14, 10, 60, 10},
        {IDC_DEVICE_1 + 1, ControlType::RadioButton, "Device 2", true, true, false, false, 14, 24, 60, 10},
        {IDC_DEVICE_1 + 2, ControlType::RadioButton, "Device 3", true, true, false, false, 14, 38, 60, 10},
        {IDC_DEVICE_4, ControlType::RadioButton, "Device 4", true, true, false, false, 14, 52, 60, 10},
        {IDOK, ControlType::DefPushButton, "OK", true, true, false, false, 35, 70, 50, 14},
    };
    return t;
}

}  // namespace

CDeviceSpecified::CDeviceSpecified() : Dialog(DeviceSpecifiedTemplate()) { }

// Without an ICE object the call only logs, so the pointer and value from any earlier call stay as
// they were.
void CDeviceSpecified::Setup(COZ4710ICE_Control* pICE, int nValue)
{
    if (!pICE) {
        platform::win::OutputDebugString("\n  pICE == NULL in CDeviceSpecified\n");
        return;
    }
    m_pICE = pICE;
    m_nValue = nValue;
}

bool CDeviceSpecified::OnCommand(int id, int notify)
{
    // The four radio ids are consecutive (5120 to 5123), so id - IDC_DEVICE_1 + 1 maps them to
    // 1..4. For example, 5122 gives 3. Any other command goes to the base dialog.
    if (notify == BN_CLICKED && id >= IDC_DEVICE_1 && id <= IDC_DEVICE_4) {
        m_nSelect = id - IDC_DEVICE_1 + 1;
        // Checks the clicked radio and clears the other three in the range, so only one stays
        // checked.
        CheckRadioButton(IDC_DEVICE_1, IDC_DEVICE_4, id);
        return true;
    }
    return Dialog::OnCommand(id, notify);
}
