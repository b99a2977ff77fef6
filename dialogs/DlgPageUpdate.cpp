/*
 * Shows the driver version, set once at setup, and the ICE board's firmware version, read again
 * each time the page is shown. The update button sends a firmware file from the driver folder to
 * the board. The file name comes from the central object's settings and the board is reached
 * through its driver object. Nothing is sent unless there is both a driver and an existing file.
 */
#include "dialogs/DlgPageUpdate.h"

#include "chipdb/ChipPaths.h"
#include "core/session/COzmiInfo.h"
#include "core/session/ProjectPaths.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/WaitCursor.h"
#include "ice/COzDriver.h"
#include "platform/Path.h"

using namespace platform::ui;

namespace {

DialogTemplate UpdateTemplate()
{
    DialogTemplate t{IDD_PAGE_UPDATE, "", 207, 149, "Arial", 10, {}, false};
    t.controls = {
        {IDC_UPDATE_VERSION_TITLE, ControlType::Static, "Version Infomation :", true, true, false, false, 14, 14, 80,
         10},
        {IDC_UPDATE_DRIVER_VERSION, ControlType::Static, "v1.3.3.0", true, true, false, false, 100, 14, 90, 10},
        {IDC_UPDATE_FW_TITLE, ControlType::Static, "F/W version : ", true, true, false, false, 14, 34, 80, 10},
        {IDC_UPDATE_FW_VERSION, ControlType::Static, "V3.b8", true, true, false, false, 100, 34, 90, 10},
        {IDC_UPDATE_BUTTON, ControlType::PushButton, "Update Pomra ICE Board", true, true, false, false, 14, 60, 120,
         16},
    };
    return t;
}

}  // namespace

CDlgPageUpdate::CDlgPageUpdate() : Dialog(UpdateTemplate()) { }

bool CDlgPageUpdate::OnInitDialog()
{
    m_pOzmiInfo = &OzmiInfoOf(*this);
    m_pMessageTable = &m_pOzmiInfo->m_MessageTable;
    m_strDriverVersion = "V" + m_pOzmiInfo->GetDriverVersion();
    UpdateData(false);
    SetCaptionByKey(*this, IDC_UPDATE_VERSION_TITLE, *m_pOzmiInfo, "DlgPageUpdate_VersionTitle");
    SetCaptionByKey(*this, IDC_UPDATE_FW_TITLE, *m_pOzmiInfo, "DlgPageUpdate_FirmwareVersionTitle");
    SetCaptionByKey(*this, IDC_UPDATE_BUTTON, *m_pOzmiInfo, "DlgPageUpdate_UpdateFirmwareVersion");
    return true;
}

void CDlgPageUpdate::DoDataExchange(DataExchange& dx)
{
    dx.Text(IDC_UPDATE_DRIVER_VERSION, m_strDriverVersion);
    dx.Text(IDC_UPDATE_FW_VERSION, m_strFirmwareVersion);
}

void CDlgPageUpdate::OnShowWindow(bool show)
{
    COzDriver* pDriver = m_pOzmiInfo->m_pOzDriver;
    std::string text;
    // With no driver, or when the query fails, the localized no-device text is shown instead,
    // whatever the show argument is.
    if (pDriver && pDriver->GetFWVersionText(text))
        m_strFirmwareVersion = "V" + text;
    else
        m_strFirmwareVersion = DialogText(*m_pOzmiInfo, "DlgPageUpdate_NoDevice", "");
    UpdateData(false);
}

bool CDlgPageUpdate::OnCommand(int id, int notify)
{
    if (id == IDC_UPDATE_BUTTON && notify == BN_CLICKED) {
        OnUpdate();
        return true;
    }
    return Dialog::OnCommand(id, notify);
}

std::string CDlgPageUpdate::FirmwarePath() const
{
    const std::string& name = m_pOzmiInfo->m_Settings.FirmwareFile;
    // Only a name that IsPlainChipName accepts is joined to the driver folder. Any other name
    // gives an empty path, which OnUpdate reports as no file.
    return IsPlainChipName(name) ? platform::JoinPath(gstrDriverFolder, name) : std::string();
}

void CDlgPageUpdate::OnUpdate()
{
    const std::string path = FirmwarePath();
    // Only a file will do: the driver folder itself (no file named) is no firmware.
    if (path.empty() || !platform::FileExists(platform::ToNativePath(path))) {
        AfxMessageBox("No File!", MB_OK);
        return;
    }
    // The wait cursor lasts until return and covers the whole firmware update. With no driver it
    // shows only briefly and nothing is sent.
    CWaitCursor wait;
    if (COzDriver* pDriver = m_pOzmiInfo->m_pOzDriver)
        pDriver->UpdateICEFirmware(path, m_pOzmiInfo->m_Custom.strName);
}
