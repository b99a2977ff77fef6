/*
 * Implements the host-facing members of the central session object. The flash entries check
 * IsSetUp and then pass on to the CFlashSession base. The file also covers the project-option save
 * with its failure notice, and the text and message helpers. Several accessors read the global
 * project strings or _gDrvState rather than members.
 */
#include "core/session/COzmiInfo.h"

#include "common/FileUtil.h"
#include "core/session/CHalvorinApp.h"
#include "core/session/DialogLinks.h"
#include "core/session/DriverState.h"
#include "core/session/HostOutput.h"
#include "core/session/ProjectOptionFile.h"
#include "core/session/ProjectPaths.h"
#include "ice/COzDriver.h"
#include "platform/Path.h"
#include "platform/runtime/DebugOutput.h"
#include "platform/ui/MessageBox.h"

COzmiInfo::COzmiInfo() = default;

COzmiInfo::~COzmiInfo() = default;

void COzmiInfo::RunUnloadActions()
{
    // The companion job is written before the shared host state is set to none. Logging follows,
    // then the temporary folder tree is removed, but only if it still exists as a directory.
    WriteCompanionJobAtUnload();
    m_SharedState.SetHostState(HOST_STATE_NONE);
    platform::win::OutputDebugString("~COzmiInfo()\n");
    m_MainLog.LogString("~COzmiInfo()\n");
    if (!gstrTempFolder.empty() && platform::IsDirectory(platform::ToNativePath(gstrTempFolder)))
        DeleteFolderTree(gstrTempFolder, true);
}

void COzmiInfo::OpenTarmel(bool bShow) { (void)bShow; }

std::string COzmiInfo::GetDriverVersion() const
{
    // The custom version string replaces DRIVER_VERSION only when both custom flags are set.
    if (m_Custom.bEnable && m_Custom.bVersionChange)
        return m_Custom.strVersion;
    return DRIVER_VERSION;
}

int COzmiInfo::InitDevFlash()
{
    // Before set-up this reports 1 without reaching the flash session. DownloadHex below reports 0
    // in the same case.
    if (!IsSetUp())
        return 1;
    return CFlashSession::InitDevFlash();
}

int COzmiInfo::FlashLoad()
{
    if (!IsSetUp())
        return 1;
    // The base receives the inverse of m_bDownloadOnly, so a download-only session passes false.
    return CFlashSession::FlashLoad(!m_bDownloadOnly);
}

int COzmiInfo::DownloadHex(const char* hexPath, bool erase)
{
    if (!IsSetUp())
        return 0;
    return CFlashSession::DownloadHex(hexPath, erase);
}

bool COzmiInfo::TrySaveProjectOptions()
{
    // When there is nothing to save yet, or no option file path, the save counts as done and no
    // notice is printed.
    if (!m_bInitialised || !m_pChipInfo || ProjectOptionFilePath().empty())
        return true;
    return SaveProjectOptions();
}

void COzmiInfo::SaveProjectOptionsIfReady()
{
    if (TrySaveProjectOptions())
        return;
    // A failed save is reported both in the IDE's output window and in the main log.
    const std::string text = SettingNotSavedText(ProjectOptionFilePath()) + "\n";
    HostPrintf("%s", text.c_str());
    m_MainLog.LogString(text.c_str());
}

std::string COzmiInfo::SettingNotSavedText(const std::string& path) const
{
    return FormatText("SettingNotSaved",
                      "The setting was not saved and holds for this session only: the file cannot be written\n%s",
                      path);
}

std::string COzmiInfo::GetDriverFolder() const { return gstrDriverFolder; }

std::string COzmiInfo::GetDriverName() const { return gstrDriverName; }

// The IDE's chip name: gszDeviceName is only copied from it when the project paths are derived, after
// the chip list has already selected the chip.
std::string COzmiInfo::GetChipName() const { return gstrChipName; }

// Once a connect has removed the work folder, plain copies go to the process's own private folder.
std::string COzmiInfo::GetTempFolder() const
{
    // Empty both when no folder was set and when the folder no longer exists on disk.
    if (gstrTempFolder.empty() || !platform::IsDirectory(platform::ToNativePath(gstrTempFolder)))
        return {};
    return gstrTempFolder;
}

void COzmiInfo::ShowChipMessage(const std::string& text) { platform::ui::AfxMessageBox(text, MB_OK); }

void COzmiInfo::ShowChipNote(const std::string& title, const std::string& text, const std::string& checkCaption,
                             int kind)
{
    // Without a linked note dialog, the check caption and kind are dropped and a plain message box
    // shows the text.
    if (g_DialogLinks.pfnShowNoteDialog)
        g_DialogLinks.pfnShowNoteDialog(title.c_str(), text.c_str(), checkCaption.c_str(), 1, kind);
    else
        platform::ui::MessageBox(GetParentWindow(), text, title, MB_OK);
}

void COzmiInfo::PrintToHost(const std::string& text) { HostPrintf("%s", text.c_str()); }

void COzmiInfo::LogChipData(const std::string& line) { m_MainLog.LogString(line.c_str()); }

BYTE* COzmiInfo::GetPageImage() { return _gDrvState._pPageBuf.get(); }

BYTE COzmiInfo::GetBurnMakeStatus() { return _gDrvState.nBurnMakeStatus; }

void COzmiInfo::SetBurnMakeStatus(BYTE status) { _gDrvState.nBurnMakeStatus = status; }

// Without chip info, a default-constructed parameter set is returned.
IceChipParams COzmiInfo::GetIceChipParams() { return m_pChipInfo ? IceChipParamsOf(*m_pChipInfo) : IceChipParams{}; }

std::string COzmiInfo::GetIceMessageText(const char* pszKey, const char* pszEnglish, bool bTableAlways)
{
    // The English text is the fallback. GetText is consulted only when a key is given and either
    // the language table is in use or bTableAlways is set.
    std::string text = pszEnglish ? pszEnglish : "";
    if (pszKey && (bTableAlways || m_Settings.UseLanguageXml))
        GetText(pszKey, text);
    return text;
}

void COzmiInfo::HostPrint(const std::string& text) { HostPrintf("%s", text.c_str()); }

// The handle is read through the stored pointer at each call, so a later change is seen. With no
// pointer, the parent is null.
HWND COzmiInfo::GetParentWindow() { return m_HostRefs.phParentWnd ? *m_HostRefs.phParentWnd : nullptr; }

HINSTANCE COzmiInfo::GetDialogResources()
{
    // Dialog resources come from the resource module when one is set, and otherwise from this
    // library itself.
    return _gDrvState.hResInstance ? _gDrvState.hResInstance : theApp.GetInstanceHandle();
}

void COzmiInfo::TellDisconnected() { TellHostDisconnected(); }
