/*
 * Opens the driver's modal dialogs with the driver's resources switched in for their lifetime. It
 * also fills the core's dialog links with these launchers when the library loads. For the settings
 * dialog, a scoped guard remembers the shared host state byte from before the dialog. Afterwards
 * it puts that byte back only if the byte then still reads as the settings state. The link
 * wrappers turn null texts into empty strings before the dialog code sees them.
 */
#include "dialogs/DialogLaunchers.h"

#include "chipdb/ChipPaths.h"
#include "common/WindowUtil.h"
#include "core/session/CHalvorinApp.h"
#include "core/session/COzmiInfo.h"
#include "core/session/DialogLinks.h"
#include "core/session/DriverState.h"
#include "core/session/ProjectPaths.h"
#include "dialogs/DialogGlobals.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/DisplaySwitches.h"
#include "dialogs/DlgOptionView.h"
#include "dialogs/DlgSetting.h"
#include "dialogs/DlgTargetSetup.h"
#include "dialogs/NoteDialog.h"
#include "platform/Path.h"
#include "platform/runtime/DebugOutput.h"
#include "platform/ui/WindowRegistry.h"

using platform::ui::ResourceSwitch;

namespace {

// The host state byte of the shared state block while the settings dialog is open, and the value it
// had before, put back when the dialog ends. A page that connected or stopped the target meanwhile
// wrote the state that holds now: that one stays.
class CSettingsStateByte {
public:
    // Without a shared state block, the remembered value stays HOST_STATE_NONE.
    CSettingsStateByte()
    {
        if (const BYTE* p = StateByte())
            m_byPrevious = *p;
    }
    ~CSettingsStateByte()
    {
        const BYTE* p = StateByte();
        // A state a page wrote during the dialog (such as connected) is left alone; a missing
        // block or a byte still at the settings state gets the old value back.
        if (!p || *p == HOST_STATE_SETTINGS)
            g_OzmiInfo.m_SharedState.SetHostState(m_byPrevious);
    }
    // Copying is forbidden so only one guard restores the byte.
    CSettingsStateByte(const CSettingsStateByte&) = delete;
    CSettingsStateByte& operator=(const CSettingsStateByte&) = delete;

private:
    static const BYTE* StateByte()
    {
        const BYTE* p = g_OzmiInfo.m_SharedState.StateBlock().GetData();
        // Null when the state block has no data; otherwise the host-state byte at its fixed offset
        // in the block.
        return p ? p + CSharedStateHolder::kHostStateOffset : nullptr;
    }

    BYTE m_byPrevious = HOST_STATE_NONE;
};

// A null option file becomes an empty path, which ReadLcdViewSetting answers with -1 without
// touching any switch.
int ReadLcdViewLink(const char* pszOptionFile) { return ReadLcdViewSetting(pszOptionFile ? pszOptionFile : ""); }

int ShowNoteLink(const char* pszTitle, const char* pszText, const char* pszCheckCaption, int showCheck, int kind)
{
    return ShowNoteDialog(pszTitle ? pszTitle : "", pszText ? pszText : "", pszCheckCaption ? pszCheckCaption : "", 1,
                          showCheck, kind);
}

// Fills the links at load, so the core can open dialogs without linking this file directly.
const bool s_bLinked = [] {
    InstallDialogLinks();
    return true;
}();

}  // namespace

void InstallDialogLinks()
{
    g_DialogLinks.pfnRunTargetSetupDialog = &RunTargetSetupDialog;
    g_DialogLinks.pfnRunSettingDialog = &RunSettingDialog;
    g_DialogLinks.pfnReadLcdViewSetting = &ReadLcdViewLink;
    g_DialogLinks.pfnShowNoteDialog = &ShowNoteLink;
    g_DialogLinks.pfnResetDialogGlobals = &ResetDialogGlobals;
}

int RunSettingDialog()
{
    // Objects are destroyed in reverse order: the dialog ends first, then the state byte is
    // restored, then the resource switch is undone.
    ResourceSwitch resources(DriverResourceHandle());
    CSettingsStateByte stateByte;
    CDlgSetting dlg;
    // The pages find the central object through this pointer when they walk their owner chain.
    dlg.m_pOzmiInfo = &g_OzmiInfo;
    return dlg.DoModal();
}

int RunTargetSetupDialog()
{
    // The handle is refreshed from the app object on every call, so the switch below and later
    // resource lookups use the current one.
    _gDrvState.hResInstance = theApp.GetInstanceHandle();
    ResourceSwitch resources(_gDrvState.hResInstance);
    CDlgTargetSetup dlg(_gDrvState.OptValues);
    return dlg.DoModal();
}

int RunSmartOptionDialog(const std::string& strDevice)
{
    // A device name that is no plain file name names no chip description.
    const std::string path = IsPlainChipName(strDevice) ? ChipDescriptionPath(gstrDriverFolder, strDevice)
                                                        : gstrDriverFolder + "/lib/Option/" + strDevice + ".ozd";
    platform::win::OutputDebugString(path.c_str());
    // A non-plain name gets the box without any file check. Either way the dialog still opens
    // after the box.
    if (!IsPlainChipName(strDevice) || !platform::FileExists(platform::ToNativePath(path)))
        MessageBoxPrintf(nullptr, -1, "File does not exist!\n %s", path.c_str());
    CDlgOptionView dlg;
    return dlg.DoModal();
}
