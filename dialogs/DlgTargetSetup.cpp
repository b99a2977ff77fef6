/*
 * Runs the target setup dialog as a live editor of the caller's option values. Every port, baud or
 * cache change is written straight into the referenced HostOptionValues. m_Opened keeps the values
 * as they were at opening, and m_dwClicked records which cache boxes were touched. OK writes only
 * the touched cache keys to the project option file, and Cancel copies m_Opened back.
 */
#include "dialogs/DlgTargetSetup.h"

#include <iterator>
#include <string>
#include <utility>

#include "core/session/ProjectOptionFile.h"
#include "dialogs/DialogSupport.h"

using namespace platform::ui;

namespace {

DialogTemplate TargetSetupTemplate()
{
    DialogTemplate t{IDD_TARGET_SETUP, "Target Setup", 266, 95, "MS Sans Serif", 8, {}};
    t.controls = {
        {IDOK, ControlType::DefPushButton, "OK", true, true, false, false, 209, 7, 50, 14},
        {IDCANCEL, ControlType::PushButton, "Cancel", true, true, false, false, 209, 24, 50, 14},
        {-1, ControlType::GroupBox, "Comm Port Settings", true, true, false, false, 7, 7, 95, 81},
        {-2, ControlType::Static, "&Port:", true, true, false, false, 14, 22, 30, 8},
        {IDC_SETUP_PORT, ControlType::ComboBox, "", false, true, false, false, 14, 32, 80, 60, false, 0,
         CBS_DROPDOWNLIST},
        {-3, ControlType::Static, "&Baudrate:", true, true, false, false, 14, 50, 40, 8},
        {IDC_SETUP_BAUD, ControlType::ComboBox, "", false, true, false, false, 14, 60, 80, 80, false, 0,
         CBS_DROPDOWNLIST},
        {-4, ControlType::GroupBox, "Cache Options", true, true, false, false, 108, 7, 95, 81},
        {IDC_SETUP_CACHE_CODE, ControlType::CheckBox, "&Cache Code", true, false, true, false, 115, 22, 80, 10},
        {IDC_SETUP_CACHE_MEMORY, ControlType::CheckBox, "&Cache Memory", true, true, true, false, 115, 36, 80, 10},
        {IDC_SETUP_CACHE_SFR, ControlType::CheckBox, "Cache SFR Space", true, false, true, false, 115, 50, 80, 10},
    };
    return t;
}

}  // namespace

CDlgTargetSetup::CDlgTargetSetup(HostOptionValues& values) : Dialog(TargetSetupTemplate()), m_Values(values) { }

bool CDlgTargetSetup::OnInitDialog()
{
    // Snapshot for Cancel; clicks are recorded afresh each time the dialog opens.
    m_Opened = m_Values;
    m_dwClicked = 0;
    for (int port = 1; port <= 4; ++port)
        AddString(IDC_SETUP_PORT, "Com " + std::to_string(port));
    // Port n selects entry n-1, so port 3 shows "Com 3" at index 2.
    SetCurSel(IDC_SETUP_PORT, static_cast<int>(m_Values.nOptPort) - 1);
    for (UINT baud : kBaudRates)
        AddString(IDC_SETUP_BAUD, std::to_string(baud));
    // A baud rate not in the table leaves LB_ERR (-1), which means no selection; 9600 finds index
    // 5.
    int baudIndex = LB_ERR;
    for (int i = 0; i < static_cast<int>(std::size(kBaudRates)); ++i)
        if (kBaudRates[i] == m_Values.nOptBaud) {
            baudIndex = i;
            break;
        }
    SetCurSel(IDC_SETUP_BAUD, baudIndex);
    // Each box starts from its bit in the current flags.
    CheckDlgButton(IDC_SETUP_CACHE_CODE, (m_Values.dwOptFlags & OPT_CODE_CACHE) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_SETUP_CACHE_MEMORY, (m_Values.dwOptFlags & OPT_DATA_CACHE) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_SETUP_CACHE_SFR, (m_Values.dwOptFlags & 0x4) ? BST_CHECKED : BST_UNCHECKED);
    return true;
}

bool CDlgTargetSetup::OnCommand(int id, int notify)
{
    if (id == IDC_SETUP_PORT && notify == CBN_SELCHANGE) {
        // Index back to port number: index 0 stores port 1.
        m_Values.nOptPort = static_cast<UINT>(GetCurSel(IDC_SETUP_PORT) + 1);
        return true;
    }
    if (id == IDC_SETUP_BAUD && notify == CBN_SELCHANGE) {
        const int i = GetCurSel(IDC_SETUP_BAUD);
        // A selection outside the table, including none (-1), leaves the rate as it was.
        if (i >= 0 && i < static_cast<int>(std::size(kBaudRates)))
            m_Values.nOptBaud = kBaudRates[i];
        return true;
    }
    if (id == IDC_SETUP_CACHE_MEMORY && notify == BN_CLICKED) {
        OnCacheClick(id, OPT_DATA_CACHE);
        return true;
    }
    if (id == IDC_SETUP_CACHE_CODE && notify == BN_CLICKED) {
        OnCacheClick(id, OPT_CODE_CACHE);
        return true;
    }
    // Other commands go to the base dialog, including clicks on the SFR box, which has no handler
    // here and so changes no bit.
    return Dialog::OnCommand(id, notify);
}

void CDlgTargetSetup::OnCacheClick(int id, UINT bit)
{
    // Clearing and then setting from the box state makes the bit follow the box whatever it was
    // before. Clicking back to the starting state still marks the key for writing.
    m_Values.dwOptFlags &= ~bit;
    if (IsDlgButtonChecked(id) == BST_CHECKED)
        m_Values.dwOptFlags |= bit;
    m_dwClicked |= bit;
}

// The keys of the boxes the user clicked reach the project option file with OK only, so that Cancel
// leaves the file as it leaves the values.
void CDlgTargetSetup::OnOK()
{
    bool bSaved = true;
    // A failed write of either key clears bSaved, but the other key is still tried, and one
    // message covers both.
    for (const auto& [bit, key] : {std::pair{OPT_DATA_CACHE, kKeyCacheMem}, {OPT_CODE_CACHE, kKeyCacheCode}})
        if ((m_dwClicked & bit) && !WriteProjectSwitch(kSectionDataState, key, (m_Values.dwOptFlags & bit) != 0))
            bSaved = false;
    if (!bSaved)
        ShowSettingNotSaved(OzmiInfoOf(*this), ProjectOptionFilePath());
    Dialog::OnOK();
}

void CDlgTargetSetup::OnCancel()
{
    // Needed because every edit went directly into the caller's values.
    m_Values = m_Opened;
    Dialog::OnCancel();
}
