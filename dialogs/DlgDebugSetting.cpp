/*
 * Builds the debug settings page. It shows a list of flow steps with a check box per step flag,
 * debug switches kept in the option file's debug section, two read-ID numbers, and buttons for
 * board work. Step edits change only the flow control's working copy. Save copies that copy into
 * the live steps and writes them to the chip's description file; this also happens on WM_CLOSE or
 * destroy while the window is open. OnInitDialog takes the central object, the flow control and
 * the ICE driver from the owner chain, so it must run before any handler uses them.
 */
#include "dialogs/DlgDebugSetting.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "chipdb/ChipPaths.h"
#include "chipdb/IcInfo.h"
#include "common/IniFile.h"
#include "core/session/COzmiInfo.h"
#include "core/session/ProjectOptionFile.h"
#include "core/session/ProjectPaths.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/DlgParserOzdXml.h"
#include "dialogs/WaitCursor.h"
#include "flash/FlowControl.h"
#include "ice/COzDriver.h"
#include "platform/Format.h"
#include "platform/Path.h"
#include "platform/TextFile.h"
#include "platform/ui/FileDialog.h"

using namespace platform::ui;

namespace {

// Ties one step check box to the FlowStepItem byte it shows, so showing, clicking and storing all
// walk the same table.
struct StepFlag {
    int nId;
    BYTE FlowStepItem::*pField;
};

// IDC_DBG_STEP_ENABLE is the one entry ShowSelectedStep keeps enabled while the step is off.
constexpr StepFlag kStepFlags[] = {
    {IDC_DBG_STEP_ENABLE, &FlowStepItem::Enable},
    {IDC_DBG_STEP_SET_ICE_TYPE, &FlowStepItem::IsChangeHardwareReset},
    {IDC_DBG_STEP_HARDWARE_RESET, &FlowStepItem::HardwareReset},
    {IDC_DBG_STEP_DELAY_RESET, &FlowStepItem::DelayTime_HardwareReset},
    {IDC_DBG_STEP_WRITER_MODE, &FlowStepItem::EnterWriterMode},
    {IDC_DBG_STEP_SOFTWARE_RESET, &FlowStepItem::SoftwareReset},
    {IDC_DBG_STEP_FORCE_ICE, &FlowStepItem::ForceICE_MODE},
};

constexpr int kKeyBuffer = 256;
// 0x10000 bytes is the span of a 16-bit code offset; a chip whose flash size is larger is not
// dumped.
constexpr DWORD kCodeSpace = 0x10000;

DialogTemplate DebugSettingTemplate()
{
    DialogTemplate t{IDD_DEBUG_SETTING, "", 307, 222, "Arial", 10, {}, false};
    t.controls = {
        {IDC_DBG_STEP_LIST, ControlType::ListBox, "", true, true, false, false, 7, 7, 150, 80},
        {IDC_DBG_STEP_ENABLE, ControlType::CheckBox, "Enable", true, true, true, false, 162, 7, 70, 10},
        {IDC_DBG_STEP_SET_ICE_TYPE, ControlType::CheckBox, "Set ICE Type", true, true, true, false, 162, 18, 70, 10},
        {IDC_DBG_STEP_HARDWARE_RESET, ControlType::CheckBox, "Hardware Reset", true, true, true, false, 162, 29, 70,
         10},
        {IDC_DBG_STEP_DELAY_RESET, ControlType::CheckBox, "DelayTime\r\nHardware Reset", true, true, true, false, 236,
         18, 65, 20},
        {IDC_DBG_STEP_WRITER_MODE, ControlType::CheckBox, "Enter Writer Mode", true, true, true, false, 162, 40, 75,
         10},
        {IDC_DBG_STEP_SOFTWARE_RESET, ControlType::CheckBox, "Software Reset", true, true, true, false, 162, 51, 70,
         10},
        {IDC_DBG_STEP_FORCE_ICE, ControlType::CheckBox, "Force ICE Mode", true, true, true, false, 162, 62, 70, 10},
        {IDC_DBG_RESET, ControlType::PushButton, "Reset", true, true, false, false, 162, 74, 40, 13},
        {IDC_DBG_SAVE, ControlType::PushButton, "Save", true, true, false, false, 206, 74, 40, 13},
        {IDC_DBG_SAVE_NEW_FILE, ControlType::PushButton, "Save New File", true, true, false, false, 250, 74, 50, 13},
        {IDC_DBG_LOG_FILE, ControlType::CheckBox, "Log File", true, true, true, false, 7, 92, 90, 10},
        {IDC_DBG_OZMI_COPY, ControlType::CheckBox, "Make All *.Ozmi File", true, true, true, false, 7, 103, 90, 10},
        {IDC_DBG_SKIP_READ_ID, ControlType::CheckBox, "Skip Read ID", true, true, true, false, 7, 114, 90, 10},
        {IDC_DBG_MSGBOX_DOWNLOAD, ControlType::CheckBox, "Download Show MsgBox ", true, true, true, false, 7, 125, 90,
         10},
        {IDC_DBG_MSGBOX_READCODE, ControlType::CheckBox, "ReadCode Show MsgBox ", true, true, true, false, 7, 136, 90,
         10},
        {IDC_DBG_UNLOCK_ERASE, ControlType::CheckBox, "Unlock Protect Plus Erase", true, true, true, false, 102, 92,
         100, 10},
        {IDC_DBG_FORCE_ERASE, ControlType::CheckBox, "Erase", true, true, true, false, 102, 103, 100, 10},
        {IDC_DBG_SHOW_UPDATER, ControlType::CheckBox, "ShowUpdater", true, true, true, false, 102, 114, 100, 10},
        {IDC_DBG_WRITE_CODE_MSGBOX, ControlType::CheckBox, "WirteCodeMsgBox", true, true, true, false, 102, 125, 100,
         10},
        {-1, ControlType::Static, "讀ID重複次數", true, true, false, false, 206, 92, 60, 10},
        {IDC_DBG_READID_RETRY, ControlType::Edit, "", true, true, false, false, 268, 90, 32, 13},
        {-2, ControlType::Static, "讀ID延遲時間", true, true, false, false, 206, 107, 60, 10},
        {IDC_DBG_READID_DELAY, ControlType::Edit, "", true, true, false, false, 268, 105, 32, 13},
        {IDC_DBG_DOWNLOAD, ControlType::PushButton, "Download", true, true, false, false, 7, 152, 60, 14},
        {IDC_DBG_READ_ROM, ControlType::PushButton, "Read Rom", true, true, false, false, 71, 152, 60, 14},
        {IDC_DBG_WRITE_ROM, ControlType::PushButton, "Write Rom", true, true, false, false, 135, 152, 60, 14},
        {IDC_DBG_OPEN_TARMEL, ControlType::PushButton, "Open Tarmel", true, true, false, false, 199, 152, 60, 14},
        {IDC_DBG_UPDATE_FIRMWARE, ControlType::PushButton, "Update Pomra ICE Board", true, true, false, false, 7, 172,
         110, 14},
    };
    return t;
}

// A chip file in a shared driver folder keeps the rights others have; only the owner gets to write.
void AllowOwnerWrite(const std::string& path) { platform::MakeWritableForOwner(platform::ToNativePath(path)); }

// A whole decimal number of an int.
bool ParseDecimal(const std::string& text, int& value)
{
    // errno is cleared so a range error from strtol can be seen. Empty text, trailing characters
    // or a value outside int fail and leave value untouched. For example, "12x" and "" are
    // rejected, while "-5" gives -5.
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || n < INT_MIN || n > INT_MAX)
        return false;
    value = static_cast<int>(n);
    return true;
}

}  // namespace

CDlgDebugSetting::CDlgDebugSetting() : Dialog(DebugSettingTemplate()) { }

bool CDlgDebugSetting::OnInitDialog()
{
    // Every handler relies on these pointers. A page inside the settings dialog gets that dialog's
    // central object; otherwise it gets g_OzmiInfo.
    m_pOzmiInfo = &OzmiInfoOf(*this);
    m_pFlowControl = &m_pOzmiInfo->m_FlowControl;
    m_pOzDriver = m_pOzmiInfo->m_pOzDriver;
    m_strOptionFile = ProjectOptionFilePath();

    COzmiInfo& ozmi = *m_pOzmiInfo;
    // A missing key, or no option file path, reads as 0, so both boxes start unchecked.
    m_nLogFile = ReadDebugKey(kKeyDbgLog) != 0;
    m_nOzmiCopyFile = ReadDebugKey(kKeyDbgOzmiCopyFile) != 0;
    // The file value overwrites whatever the central object held for skip read ID.
    ozmi.m_nDbgSkipReadId = ReadDebugKey(kKeyDbgSkipReadId);
    m_nSkipReadId = ozmi.m_nDbgSkipReadId != 0;
    m_nMsgBoxDownload = ozmi.m_bShowMsgBoxBeforeDownload != 0;
    m_nMsgBoxReadCode = ozmi.m_bShowMsgBoxBeforeReadCode != 0;
    m_nUnlockPlusErase = ozmi.m_bUnlockProtectPlusErase != 0;
    m_nForceErase = ozmi.m_bForceErase != 0;
    // ShowUpdater and WriteCodeMsgBox always start unchecked, whatever the shared state holds.
    m_nShowUpdater = 0;
    m_nWriteCodeMsgBox = 0;
    m_nReadIdRetry = ozmi.m_Settings.READID_RETRY_COUNT;
    m_nReadIdDelay = ozmi.m_Settings.READID_DELAY_TIME;
    // Writes the members into the controls; OnSwitch later reads them back with UpdateData(true).
    UpdateData(false);

    // Showing row 0 sets the step boxes. With an empty list, SelectedStep gives -1 and every step
    // box is disabled.
    FillStepList();
    SetCurSel(IDC_DBG_STEP_LIST, 0);
    ShowSelectedStep();
    // The delay box is hidden, not just disabled, when the chip settings turn flow delay times
    // off.
    if (ozmi.m_Settings.bDisableFlowDelayTime)
        ShowWindow(IDC_DBG_STEP_DELAY_RESET, false);
    return true;
}

void CDlgDebugSetting::DoDataExchange(DataExchange& dx)
{
    dx.Check(IDC_DBG_LOG_FILE, m_nLogFile);
    dx.Check(IDC_DBG_OZMI_COPY, m_nOzmiCopyFile);
    dx.Check(IDC_DBG_SKIP_READ_ID, m_nSkipReadId);
    dx.Check(IDC_DBG_MSGBOX_DOWNLOAD, m_nMsgBoxDownload);
    dx.Check(IDC_DBG_MSGBOX_READCODE, m_nMsgBoxReadCode);
    dx.Check(IDC_DBG_UNLOCK_ERASE, m_nUnlockPlusErase);
    dx.Check(IDC_DBG_FORCE_ERASE, m_nForceErase);
    dx.Check(IDC_DBG_SHOW_UPDATER, m_nShowUpdater);
    dx.Check(IDC_DBG_WRITE_CODE_MSGBOX, m_nWriteCodeMsgBox);
    dx.Text(IDC_DBG_READID_RETRY, m_nReadIdRetry);
    dx.Text(IDC_DBG_READID_DELAY, m_nReadIdDelay);
}

// atoi of an empty buffer or a non-number gives 0, so such values count as off.
int CDlgDebugSetting::ReadDebugKey(const char* key) const
{
    char value[kKeyBuffer] = {};
    if (!m_strOptionFile.empty())
        GetIniValue(m_strOptionFile.c_str(), kSectionDebugState, key, value, kKeyBuffer);
    return std::atoi(value);
}

void CDlgDebugSetting::WriteDebugKey(const char* key, int value) const
{
    // The value is written as decimal text through the project option file, which is made if
    // missing.
    WriteProjectOption(kSectionDebugState, key, std::to_string(value).c_str());
}

bool CDlgDebugSetting::OnCommand(int id, int notify)
{
    // An edit sends a change on each keystroke, so the number is parsed and stored as it is typed.
    if (notify == EN_CHANGE && (id == IDC_DBG_READID_RETRY || id == IDC_DBG_READID_DELAY)) {
        OnReadIdNumber(id);
        return true;
    }
    if (notify == LBN_SELCHANGE && id == IDC_DBG_STEP_LIST) {
        ShowSelectedStep();
        return true;
    }
    // Only button clicks go further; step flag boxes are matched through the table before the
    // other ids.
    if (notify != BN_CLICKED)
        return Dialog::OnCommand(id, notify);
    for (const StepFlag& flag : kStepFlags)
        if (flag.nId == id) {
            OnStepFlag(id);
            return true;
        }
    switch (id) {
    case IDC_DBG_RESET: OnResetSteps(); return true;
    case IDC_DBG_SAVE: OnSave(); return true;
    case IDC_DBG_DOWNLOAD: OnDownload(); return true;
    case IDC_DBG_UPDATE_FIRMWARE: OnUpdateFirmware(); return true;
    case IDC_DBG_READ_ROM:
    // Write Rom runs the same dump to a file as Read Rom.
    case IDC_DBG_WRITE_ROM: OnReadRom(); return true;
    case IDC_DBG_OPEN_TARMEL: m_pOzmiInfo->OpenTarmel(true); return true;
    case IDC_DBG_SAVE_NEW_FILE: {
        // The parser dialog runs modal, owned by this page's window.
        CDlgParserOzdXml dlg;
        dlg.DoModal(GetSafeHwnd());
        return true;
    }
    case IDC_DBG_LOG_FILE:
    case IDC_DBG_OZMI_COPY:
    case IDC_DBG_SKIP_READ_ID:
    case IDC_DBG_MSGBOX_DOWNLOAD:
    case IDC_DBG_MSGBOX_READCODE:
    case IDC_DBG_UNLOCK_ERASE:
    case IDC_DBG_FORCE_ERASE:
    case IDC_DBG_SHOW_UPDATER:
    case IDC_DBG_WRITE_CODE_MSGBOX: OnSwitch(id); return true;
    default: return Dialog::OnCommand(id, notify);
    }
}

// ---- the flow steps ---------------------------------------------------------------------------------

int CDlgDebugSetting::SelectedStep() const
{
    const int sel = GetCurSel(IDC_DBG_STEP_LIST);
    // No selection (-1) or a row past the working steps gives -1. The list is filled from
    // m_Working in order, so row i is step i.
    return sel >= 0 && sel < m_pFlowControl->m_Working.GetSize() ? sel : -1;
}

void CDlgDebugSetting::FillStepList()
{
    const CSafeVector<FlowStepItem>& steps = m_pFlowControl->m_Working;
    for (int i = 0; i < steps.GetSize(); ++i)
        AddString(IDC_DBG_STEP_LIST, steps.GetAt(i).Name);
}

void CDlgDebugSetting::ShowSelectedStep()
{
    const int index = SelectedStep();
    const bool bHas = index >= 0;
    // With no selection, a default-constructed step supplies the box states.
    const FlowStepItem step = bHas ? m_pFlowControl->m_Working.GetAt(index) : FlowStepItem();
    for (const StepFlag& flag : kStepFlags) {
        CheckDlgButton(flag.nId, step.*flag.pField ? BST_CHECKED : BST_UNCHECKED);
        // The Enable box stays usable while a step is off; the other flags are greyed until Enable
        // is on.
        EnableWindow(flag.nId, bHas && (flag.nId == IDC_DBG_STEP_ENABLE || step.Enable));
    }
    // The delay box also needs Set ICE Type. For example, Enable on with Set ICE Type off leaves
    // it disabled, overriding what the loop set.
    EnableWindow(IDC_DBG_STEP_DELAY_RESET, bHas && step.Enable && step.IsChangeHardwareReset);
}

void CDlgDebugSetting::OnStepFlag(int id)
{
    const int index = SelectedStep();
    if (index < 0)
        return;
    // The step is copied, changed and put back, then shown again, so the enabling of the other
    // boxes follows the new flag.
    FlowStepItem step = m_pFlowControl->m_Working.GetAt(index);
    for (const StepFlag& flag : kStepFlags)
        if (flag.nId == id)
            step.*flag.pField = IsDlgButtonChecked(id) == BST_CHECKED ? 1 : 0;
    m_pFlowControl->m_Working.SetAt(index, step);
    ShowSelectedStep();
}

void CDlgDebugSetting::OnResetSteps()
{
    // The list is cleared first; otherwise the refill would append the steps again after the old
    // rows.
    ResetContent(IDC_DBG_STEP_LIST);
    // Both the working copy and the live steps go back to the defaults, so the reset takes effect
    // at once. The chip file changes only when Save runs.
    m_pFlowControl->m_Working = m_pFlowControl->m_Defaults;
    m_pFlowControl->m_Steps = m_pFlowControl->m_Defaults;
    FillStepList();
    SetCurSel(IDC_DBG_STEP_LIST, 0);
    ShowSelectedStep();
}

void CDlgDebugSetting::OnSave()
{
    // The live steps take the working copy before the write is attempted, so they change even when
    // the write is skipped or fails.
    m_pFlowControl->m_Steps = m_pFlowControl->m_Working;
    const std::string path = ChipDescriptionPath(gstrDriverFolder, gstrChipName);
    BOOL bSaved = FALSE;
    // The chip name becomes part of a path into the driver folder.
    if (IsPlainChipName(gstrChipName)) {
        AllowOwnerWrite(path);
        bSaved = m_pFlowControl->WriteFlowControlXml(path.c_str());
    }
    // A box reports the outcome and the path either way; a chip name that is not plain counts as a
    // failed save.
    AfxMessageBox(platform::Format(bSaved ? "Save File OK!\n%s" : "Save File Failed!\n%s", path.c_str()), MB_OK);
}

void CDlgDebugSetting::DestroyWindow()
{
    // Closing the page saves the working steps; a window that is no longer open is not saved
    // again.
    if (IsOpen())
        OnSave();
    Dialog::DestroyWindow();
}

LRESULT CDlgDebugSetting::WindowProc(std::uint32_t msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CLOSE && IsOpen())
        OnSave();
    return Dialog::WindowProc(msg, wParam, lParam);
}

// ---- switches ---------------------------------------------------------------------------------------

void CDlgDebugSetting::OnSwitch(int id)
{
    // All controls are read into the members first, so the member for the clicked box holds its
    // new state.
    UpdateData(true);
    COzmiInfo& ozmi = *m_pOzmiInfo;
    switch (id) {
    case IDC_DBG_LOG_FILE:
        WriteDebugKey(kKeyDbgLog, m_nLogFile);
        ozmi.m_bDbgLog = m_nLogFile ? 1 : 0;
        // Both logs follow the one switch.
        ozmi.m_MainLog.SetEnable(m_nLogFile != 0);
        ozmi.m_Log2.SetEnable(m_nLogFile != 0);
        break;
    case IDC_DBG_OZMI_COPY:
        WriteDebugKey(kKeyDbgOzmiCopyFile, m_nOzmiCopyFile);
        ozmi.m_nDbgOzmiCopyFile = m_nOzmiCopyFile;
        break;
    case IDC_DBG_SKIP_READ_ID:
        WriteDebugKey(kKeyDbgSkipReadId, m_nSkipReadId);
        ozmi.m_nDbgSkipReadId = m_nSkipReadId;
        break;
    // The box keeps no switch of its own; its click stores "Skip Read ID" again.
    case IDC_DBG_WRITE_CODE_MSGBOX: WriteDebugKey(kKeyDbgSkipReadId, m_nSkipReadId); break;
    // These four switches change the central object only; nothing is written to the option file.
    case IDC_DBG_MSGBOX_DOWNLOAD: ozmi.m_bShowMsgBoxBeforeDownload = m_nMsgBoxDownload ? 1 : 0; break;
    case IDC_DBG_MSGBOX_READCODE: ozmi.m_bShowMsgBoxBeforeReadCode = m_nMsgBoxReadCode ? 1 : 0; break;
    case IDC_DBG_UNLOCK_ERASE: ozmi.m_bUnlockProtectPlusErase = m_nUnlockPlusErase ? 1 : 0; break;
    case IDC_DBG_FORCE_ERASE: ozmi.m_bForceErase = m_nForceErase ? 1 : 0; break;
    // The updater switch lives in the shared state block, not in the option file.
    case IDC_DBG_SHOW_UPDATER: ozmi.m_SharedState.SetShowUpdater(m_nShowUpdater ? 1 : 0); break;
    default: break;
    }
}

void CDlgDebugSetting::OnReadIdNumber(int id)
{
    // Typing passes through texts that are no number yet (an empty edit, a lone "-"): the value
    // stays until the text is one.
    int value = 0;
    if (!m_pOzmiInfo || !ParseDecimal(GetDlgItemText(id), value))
        return;
    // The value goes to the member and to the central settings together, so it takes effect before
    // the dialog closes.
    if (id == IDC_DBG_READID_RETRY)
        m_nReadIdRetry = m_pOzmiInfo->m_Settings.READID_RETRY_COUNT = value;
    else
        m_nReadIdDelay = m_pOzmiInfo->m_Settings.READID_DELAY_TIME = value;
}

// ---- board work -------------------------------------------------------------------------------------

void CDlgDebugSetting::OnDownload()
{
    COzmiInfo& ozmi = *m_pOzmiInfo;
    // The outcome comes from the command's return; the ROM buffer check below decides only whether
    // the target is stopped.
    const bool bDone = ozmi.DownloadCommand();
    // A download that failed before its end still holds the board.
    if (ozmi._pROMBuf)
        ozmi.StopTarget();
    AfxMessageBox(bDone ? "Download successful!" : "Download Failed!", MB_OK);
}

void CDlgDebugSetting::OnUpdateFirmware()
{
    FileDialogSpec spec;
    spec.strDefExt = "hex";
    spec.strFilter = "Hex Files (*.hex)|*.hex|All Files (*.*)|*.*||";
    spec.flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    std::string path;
    // A cancelled file choice, or no ICE driver, does nothing.
    if (!GetFileName(nullptr, spec, path) || !m_pOzDriver)
        return;
    // The wait cursor stays for the whole firmware update.
    CWaitCursor wait;
    m_pOzDriver->UpdateICEFirmware(path, m_pOzmiInfo->m_Custom.strName);
}

void CDlgDebugSetting::OnReadRom()
{
    COzmiInfo& ozmi = *m_pOzmiInfo;
    const CIcInfo* pChip = ozmi.m_pChipInfo;
    // A non-zero InitTarget counts as failure. Any failure before the file choice still stops the
    // target.
    if (!pChip || !m_pOzDriver || ozmi.InitTarget() || !ozmi.m_FlashCtrl.CheckID()) {
        ozmi.StopTarget();
        return;
    }
    FileDialogSpec spec;
    spec.bOpen = false;
    spec.strFilter = "All Files (*.*)|*.*||";
    spec.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    std::string path;
    if (!GetFileName(nullptr, spec, path)) {
        ozmi.StopTarget();
        return;
    }
    // The link is put in ICE mode and the "Test_ReadRom" flow step runs first; if that step fails,
    // no read is attempted.
    m_pOzDriver->SetLinkMode(eIceMode);
    const BOOL bPrepared = m_pFlowControl->RunFlowStep("Test_ReadRom");
    const DWORD dwSize = pChip->unFlashSize;
    // The buffer is zero-filled to the chip's flash size, so a dump covers offsets 0 to size-1.
    std::vector<BYTE> code(dwSize, 0);
    // The read runs only for sizes from 1 to 0x10000 bytes. For example, an 8 KiB flash reads 8192
    // bytes starting at code offset 0.
    const bool bRead = bPrepared && dwSize > 0 && dwSize <= kCodeSpace &&
        m_pOzDriver->API_ICE_ReadCodeAnyLen(code.data(), 0, dwSize, pChip->RomType().dwCode, FALSE);
    // The target is stopped before any message, whether or not the read worked.
    ozmi.StopTarget();
    // The file is replaced only by a complete dump.
    if (!bRead) {
        AfxMessageBox("Read Rom Failed", MB_OK);
        return;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(code.data()), code.size());
    // The whole buffer is written as raw bytes; a write failure names the path in the box.
    if (!platform::WriteFileBytes(platform::ToNativePath(path), bytes)) {
        AfxMessageBox(platform::Format("Read Rom Failed: cannot write\n%s", path.c_str()), MB_OK);
        return;
    }
    AfxMessageBox("Read Rom OK", MB_OK);
}
