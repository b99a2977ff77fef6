/*
 * Lays out the ADC settings page in code. Opening it records the owner and the central object,
 * starts a 300 ms timer whose ticks are only counted for Ticks(), and pushes the check box and
 * file path members into their controls. Clicks on the display, debug, browse and first radio
 * controls are consumed without any action.
 */
#include "dialogs/DlgPageADC.h"

#include "dialogs/DialogSupport.h"

using namespace platform::ui;

namespace {

DialogTemplate AdcTemplate()
{
    DialogTemplate t{IDD_PAGE_ADC, "", 335, 204, "Arial", 10, {}, false};
    t.controls = {
        {IDC_ADC_DISPLAY, ControlType::PushButton, "ADC Display", true, true, false, false, 14, 14, 60, 14},
        {IDC_ADC_SHOW_IN_DEBUG, ControlType::CheckBox, "show ADC in debug", true, false, true, false, 90, 16, 90, 10},
        {5047, ControlType::Static, "ADC setting file path: ", true, true, false, false, 14, 40, 90, 10},
        {IDC_ADC_FILE, ControlType::Edit, "", true, true, false, false, 14, 52, 280, 14},
        {IDC_ADC_BROWSE, ControlType::PushButton, "...", true, true, false, false, 298, 52, 20, 14},
        {IDC_ADC_BUILD, ControlType::PushButton, "Build Code", true, true, false, false, 14, 76, 60, 14},
        {IDC_ADC_DOWNLOAD, ControlType::PushButton, "Download Code", true, true, false, false, 84, 76, 60, 14},
        {IDC_ADC_RADIO1, ControlType::RadioButton, "VQ3057", true, true, true, true, 14, 100, 60, 10},
        {IDC_ADC_RADIO2, ControlType::RadioButton, "Radio2", true, true, true, false, 84, 100, 60, 10},
    };
    return t;
}

constexpr unsigned kAdcTimer = 0;
constexpr unsigned kAdcPeriodMs = 300;

}  // namespace

CDlgPageADC::CDlgPageADC() : Dialog(AdcTemplate()) { }

bool CDlgPageADC::OnInitDialog()
{
    m_pOwner = GetOwnerDialog();
    m_pOzmiInfo = &OzmiInfoOf(*this);
    // The timer starts when the page opens; each tick adds one to m_nTicks, so ten seconds give
    // about 33 ticks.
    SetTimer(kAdcTimer, kAdcPeriodMs);
    UpdateData(false);
    return true;
}

// Pairs the debug check box with m_nShowInDebug and the file edit box with m_strSettingFile;
// UpdateData(false) in OnInitDialog fills the controls from them.
void CDlgPageADC::DoDataExchange(DataExchange& dx)
{
    dx.Check(IDC_ADC_SHOW_IN_DEBUG, m_nShowInDebug);
    dx.Text(IDC_ADC_FILE, m_strSettingFile);
}

bool CDlgPageADC::OnCommand(int id, int notify)
{
    // "ADC Display" would show the display, which this driver does not have; 5091, 5093 and 5121 have
    // handlers that do nothing, 5097, 5098 and 5122 none.
    if (notify == BN_CLICKED &&
        (id == IDC_ADC_DISPLAY || id == IDC_ADC_SHOW_IN_DEBUG || id == IDC_ADC_BROWSE || id == IDC_ADC_RADIO1))
        return true;
    // Every other command, and any other notification from these ids, goes to the base handler.
    return Dialog::OnCommand(id, notify);
}

void CDlgPageADC::OnTimer(unsigned id)
{
    // The refresh of the ADC display does nothing in this driver.
    ++m_nTicks;
}
