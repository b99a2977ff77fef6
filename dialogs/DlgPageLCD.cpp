/*
 * Builds the LCD page from a template in code and loads its keys from the project option file in
 * OnInitDialog. Keys with no stored value fall back to defaults taken from the project base name
 * and the driver folder. DoDataExchange moves the values to and from the controls. Each user
 * action writes its own key straight away instead of waiting for the settings dialog's OK, and
 * OnEditLcdFile writes the pattern path before it starts the editor.
 */
#include "dialogs/DlgPageLCD.h"

#include "chipdb/IcInfo.h"
#include "common/IniFile.h"
#include "core/session/COzmiInfo.h"
#include "core/session/ProjectOptionFile.h"
#include "core/session/ProjectPaths.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/LcdLink.h"
#include "platform/Path.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/WindowRegistry.h"

using namespace platform::ui;

namespace {

DialogTemplate LcdTemplate()
{
    DialogTemplate t{IDD_PAGE_LCD, "", 307, 222, "Arial", 10, {}, false};
    // The timer edit is built on its own so that its four-character text limit can be set before
    // it joins the control list.
    ControlTemplate timer{IDC_LCD_TIMER, ControlType::Edit, "", false, false, false, false, 110, 96, 30, 12};
    timer.nLimitText = 4;
    t.controls = {
        {IDC_LCD_EDIT, ControlType::PushButton, "Edit LCD File", true, true, false, false, 14, 14, 80, 16},
        timer,
        {IDC_LCD_TIMER_LABEL, ControlType::Static, "Free run timer set (ms): ", true, false, false, false, 14, 98, 90,
         10},
        {IDC_LCD_VIEW, ControlType::CheckBox, "show LCD in debug", true, true, true, false, 110, 17, 90, 10},
        {IDC_LCD_FILE_LABEL, ControlType::Static, "LCD File Name : ", true, true, false, false, 14, 40, 80, 10},
        {IDC_LCD_FILE, ControlType::Edit, "", true, true, false, false, 14, 52, 250, 14},
        {IDC_LCD_FILE_BROWSE, ControlType::PushButton, "...", true, true, false, false, 268, 52, 24, 14},
        {IDC_LCD_PAT_LABEL, ControlType::Static, "PAT file path:", true, true, false, false, 14, 70, 80, 10},
        {IDC_LCD_PAT, ControlType::Edit, "", true, true, false, false, 14, 82, 250, 14},
        {IDC_LCD_PAT_BROWSE, ControlType::PushButton, "...", true, true, false, false, 268, 82, 24, 14},
    };
    return t;
}

constexpr int kKeyBuffer = 256;
constexpr int kViewBuffer = 32;

// Reads one key into a zero-filled buffer of size characters and returns the text up to the first
// null, so a value longer than the buffer comes back cut short. With no project option file path
// it returns empty without reading.
std::string ReadLcdKey(const char* key, int size)
{
    std::string value;
    const std::string file = ProjectOptionFilePath();
    if (file.empty())
        return value;
    std::vector<char> buf(static_cast<size_t>(size), '\0');
    GetIniValue(file.c_str(), kSectionLcdState, key, buf.data(), size);
    return buf.data();
}

void WriteLcdKey(const char* key, const std::string& value)
{
    WriteProjectOption(kSectionLcdState, key, value.c_str());
}

}  // namespace

CDlgPageLCD::CDlgPageLCD() : Dialog(LcdTemplate())
{
    // The next start of the editor makes the segments afresh.
    ResetLcdStartCounter();
}

bool CDlgPageLCD::OnInitDialog()
{
    m_pOzmiInfo = &OzmiInfoOf(*this);
    m_pMessageTable = &m_pOzmiInfo->m_MessageTable;
    const CIcInfo* pChip = m_pOzmiInfo->m_pChipInfo;
    // With no chip, or a chip whose LCD_SIZE is zero, the edit button, view box and both path
    // edits are disabled, but the browse buttons stay enabled. The timer edit is disabled in every
    // case and only shows the stored value.
    if (!pChip || pChip->LCD_SIZE == 0)
        for (int id : {IDC_LCD_EDIT, IDC_LCD_VIEW, IDC_LCD_FILE, IDC_LCD_PAT})
            EnableWindow(id, false);
    EnableWindow(IDC_LCD_TIMER, false);

    m_strLcdFile = ReadLcdKey(kKeyLcdLcdPath, kKeyBuffer);
    if (m_strLcdFile.empty())
        m_strLcdFile = gstrProjectBase + ".LCD";
    m_strPatternPath = ReadLcdKey(kKeyLcdPatPath, kKeyBuffer);
    if (m_strPatternPath.empty())
        m_strPatternPath = platform::JoinPath(gstrDriverFolder, "lib/Pat/ICEBM.PAT");
    const std::string view = ReadLcdKey(kKeyLcdView, kViewBuffer);
    // Only a value whose first character is '0' turns the view off, so an empty value leaves it
    // on.
    bLcdView = !view.empty() && view[0] == '0' ? 0 : 1;
    const std::string timer = ReadLcdKey(kKeyLcdTimer, kKeyBuffer);
    // An empty timer key keeps the member's default.
    if (!timer.empty())
        m_strTimer = timer;
    m_nViewCheck = bLcdView;
    UpdateData(false);

    const COzmiInfo& ozmi = *m_pOzmiInfo;
    SetCaptionByKey(*this, IDC_LCD_EDIT, ozmi, "DlgPageLCD_EditLCDFile");
    SetCaptionByKey(*this, IDC_LCD_VIEW, ozmi, "DlgPageLCD_DisplayLCD");
    SetCaptionByKey(*this, IDC_LCD_FILE_LABEL, ozmi, "DlgPageLCD_LCDFilePath");
    SetCaptionByKey(*this, IDC_LCD_PAT_LABEL, ozmi, "DlgPageLCD_PatFilePath");
    return true;
}

void CDlgPageLCD::DoDataExchange(DataExchange& dx)
{
    dx.Text(IDC_LCD_TIMER, m_strTimer, 4);
    dx.Text(IDC_LCD_FILE, m_strLcdFile);
    dx.Text(IDC_LCD_PAT, m_strPatternPath);
    dx.Check(IDC_LCD_VIEW, m_nViewCheck);
}

bool CDlgPageLCD::OnCommand(int id, int notify)
{
    // The timer's EN_CHANGE is caught before the click filter, since it is not a button
    // notification.
    if (id == IDC_LCD_TIMER && notify == EN_CHANGE) {
        OnTimerChange();
        return true;
    }
    if (notify != BN_CLICKED)
        return Dialog::OnCommand(id, notify);
    switch (id) {
    case IDC_LCD_EDIT: OnEditLcdFile(); return true;
    case IDC_LCD_VIEW: OnViewClick(); return true;
    case IDC_LCD_FILE_BROWSE: OnBrowse(true); return true;
    case IDC_LCD_PAT_BROWSE: OnBrowse(false); return true;
    default: return Dialog::OnCommand(id, notify);
    }
}

// Writes the edit's text on every change, so partly typed values are saved too.
void CDlgPageLCD::OnTimerChange() { WriteLcdKey(kKeyLcdTimer, GetDlgItemText(IDC_LCD_TIMER)); }

void CDlgPageLCD::OnViewClick()
{
    bLcdView = IsDlgButtonChecked(IDC_LCD_VIEW) == BST_CHECKED ? 1 : 0;
    m_nViewCheck = bLcdView;
    WriteLcdKey(kKeyLcdView, bLcdView ? "1" : "0");
}

void CDlgPageLCD::OnBrowse(bool bLcdFile)
{
    // path refers to the member itself, so a chosen file updates the member and, through
    // SetDlgItemText, the edit.
    std::string& path = bLcdFile ? m_strLcdFile : m_strPatternPath;
    FileDialogSpec spec;
    spec.strFileName = path;
    spec.strFilter =
        bLcdFile ? "LCD Files (*.LCD)|*.lcd|All Files (*.*)|*.*||" : "PAT Files (*.pat)|*.pat|All Files (*.*)|*.*||";
    spec.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    std::string chosen;
    if (GetFileName(GetSafeHwnd(), spec, chosen)) {
        path = chosen;
        SetDlgItemText(bLcdFile ? IDC_LCD_FILE : IDC_LCD_PAT, chosen);
    }
    // The key is written even when the file dialog is cancelled, and then it stores the path
    // already held.
    WriteLcdKey(bLcdFile ? kKeyLcdLcdPath : kKeyLcdPatPath, path);
}

void CDlgPageLCD::OnEditLcdFile()
{
    WriteLcdKey(kKeyLcdPatPath, m_strPatternPath);
    const HWND hOwner1 = GetOwner();
    // hOwner3, the editor's owner, is two owner steps above the page's owner and is null when
    // hOwner2 has no owner.
    const HWND hOwner2 = GetWindowOwner(hOwner1);
    const HWND hOwner3 = GetWindowOwner(hOwner2);

    LcdStartStyle style;
    style.bSendEach = true;
    style.hOwner = hOwner3;
    style.hReattachOrder = HWND_TOP;
    style.bGoOnAfterTimeout = true;
    RunLcdEditorStart(m_strPatternPath, m_strLcdFile, style);

    // The closes are posted, so they are handled only after this handler has brought the editor to
    // the foreground and returned.
    platform::win::PostMessage(hOwner1, WM_CLOSE, 0, 0);
    // The window that opened the settings dialog closes with it when it is a dialog of its own (it has
    // an owner); a window without one is the host's main window.
    if (hOwner2 && hOwner3)
        platform::win::PostMessage(hOwner2, WM_CLOSE, 0, 0);
    platform::win::SetForegroundWindow(GetLcdEditorWindow());
}
