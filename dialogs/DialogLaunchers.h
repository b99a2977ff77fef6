// The entry points that open the driver's modal dialogs with the driver's own resources, and the
// dialog links of the driver core (core/session/DialogLinks.h), filled when the library loads.
//
//   RunSettingDialog()              the settings dialog (DllHx3Cap 0x6E); 1 after OK
//   RunTargetSetupDialog()          the target set-up dialog (DllHx3Cap 1); 1 after OK
//   RunSmartOptionDialog(device)    the Smart Option dialog inside the settings dialog (no resource
//                                   switch); a box first when the device's chip description is missing
//   InstallDialogLinks()            fills the links (done at load; tests call it after clearing them)
#pragma once
#include <string>

int RunSettingDialog();
int RunTargetSetupDialog();
int RunSmartOptionDialog(const std::string& strDevice);
void InstallDialogLinks();
