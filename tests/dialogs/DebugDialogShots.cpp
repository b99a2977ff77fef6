// dialog-shots, its debug pages, target set-up and touch watch: the settings dialog with the debug
// pages on, each page named after its tab; the target set-up on a board at 115200 baud; the touch watch
// as the IDE's menu row opens it.
#include <functional>
#include <string>

#include "core/entry/ExtMenu.h"
#include "core/session/COzmiInfo.h"
#include "core/session/DriverState.h"
#include "dialogs/DebugPages.h"
#include "dialogs/DialogLaunchers.h"
#include "dialogs/DlgSetting.h"
#include "dialogs/TouchWatchDlg.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/UiScript.h"

namespace {

using Capture = std::function<bool(HWND, const std::string&)>;

void ShootDebugPages(const Capture& capture, int& failures)
{
    InstallDebugPages();
    g_OzmiInfo.m_bShowDbgDlg = 1;
    platform::ui::SetScript("");
    const char* const names[] = {"settings-debug1", "settings-debug2", "settings-debug3"};
    for (int i = 0; i < 3; ++i)
        platform::ui::AppendScriptCall([&capture, &failures, i, name = std::string(names[i])](platform::ui::Dialog& d) {
            const int tab = dynamic_cast<CDlgSetting&>(d).TabIndex(static_cast<SettingPage>(kPageDebugSetting + i));
            if (tab < 0 || !d.Select(IDC_SETTING_TAB, tab) || !capture(d.GetSafeHwnd(), name))
                ++failures;
        });
    platform::ui::AppendScript("cancel");
    RunSettingDialog();
    g_OzmiInfo.m_bShowDbgDlg = 0;
}

void ShootTargetSetup(const Capture& capture, int& failures)
{
    _gDrvState.OptValues = HostOptionValues{1, 115200, 0x700};
    platform::ui::SetScript("");
    platform::ui::AppendScriptCall([&capture, &failures](platform::ui::Dialog& d) {
        if (!capture(d.GetSafeHwnd(), "target-setup"))
            ++failures;
    });
    platform::ui::AppendScript("cancel");
    RunTargetSetupDialog();
}

// Modeless: it stays open until the row closes it.
void ShootTouchWatch(const Capture& capture, int& failures)
{
    ExtMenuRow& row = ExtMenu[0];
    row.pfnHandler(&row);
    CTouchWatchDlg* pDlg = CTouchWatchDlg::Current();
    if (!pDlg || !capture(pDlg->GetSafeHwnd(), "touch-watch"))
        ++failures;
    ExtMenuCloseAll();
}

}  // namespace

int ShootDebugDialogs(const Capture& capture)
{
    int failures = 0;
    ShootDebugPages(capture, failures);
    ShootTargetSetup(capture, failures);
    ShootTouchWatch(capture, failures);
    return failures;
}
