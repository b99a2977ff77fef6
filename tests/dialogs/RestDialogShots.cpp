// dialog-shots, the page-lock page, the device choice, the option file parser and the companion's
// folder question: each opened as its opener does, through a script that takes the picture and leaves.
#include <functional>
#include <string>

#include "chipdb/IcInfo.h"
#include "companion/SetFolder.h"
#include "core/session/COzmiInfo.h"
#include "dialogs/DeviceSpecified.h"
#include "dialogs/DialogLaunchers.h"
#include "dialogs/DlgParserOzdXml.h"
#include "ice/COzDriver.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/UiScript.h"

namespace {

using Capture = std::function<bool(HWND, const std::string&)>;

void ShootThen(const Capture& capture, const std::string& name, const char* leave, int& failures)
{
    platform::ui::AppendScriptCall([&capture, name, &failures](platform::ui::Dialog& d) {
        if (!capture(d.GetSafeHwnd(), name))
            ++failures;
    });
    platform::ui::AppendScript(leave);
}

}  // namespace

int ShootRestDialogs(const Capture& capture)
{
    int failures = 0;

    // The synthetic chip has no page lock; a chip that has it shows the page after General.
    const auto pageLock = _gIcInfo.PageLock.Enable;
    _gIcInfo.PageLock.Enable = 1;
    platform::ui::SetScript("select 5109 1");
    ShootThen(capture, "settings-page-lock", "cancel", failures);
    RunSettingDialog();
    _gIcInfo.PageLock.Enable = pageLock;

    platform::ui::SetScript("");
    ShootThen(capture, "device-specified", "cancel", failures);
    CDeviceSpecified device;
    device.Setup(&DevOZ4710ICE, 1);
    device.DoModal();

    platform::ui::SetScript("");
    ShootThen(capture, "ozd-parser", "cancel", failures);
    CDlgParserOzdXml parser;
    parser.DoModal();

    platform::ui::SetScript("");
    ShootThen(capture, "companion-folder", "cancel", failures);
    SetFolder folder;
    folder.m_strPrompt = g_OzmiInfo.MessageText("CallMivoDll_NoMivoCFolder");
    folder.DoModal();
    return failures;
}
