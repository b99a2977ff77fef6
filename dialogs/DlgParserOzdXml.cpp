/*
 * Builds the ParserOzdXml dialog from an in-code template and drives it. OnInitDialog takes the
 * central object and its chip, fills the source edit and selects Save File. The "..." button picks
 * a destination through a save-file dialog, and Save writes the flow-control XML there. Both
 * buttons act only while Save File is checked.
 */
#include "dialogs/DlgParserOzdXml.h"

#include "core/session/COzmiInfo.h"
#include "core/session/ProjectPaths.h"
#include "dialogs/DialogSupport.h"
#include "platform/ui/FileDialog.h"

using namespace platform::ui;

namespace {

DialogTemplate ParserTemplate()
{
    DialogTemplate t{IDD_PARSER_OZD_XML, "ParserOzdXml", 300, 120, "MS Sans Serif", 8, {}};
    t.controls = {
        {-1, ControlType::Static, "Source Path", true, true, false, false, 7, 9, 50, 8},
        {IDC_PARSER_SOURCE, ControlType::Edit, "", true, true, false, false, 60, 7, 233, 14},
        {-2, ControlType::GroupBox, "Destination", true, true, false, false, 7, 28, 286, 60},
        {IDC_PARSER_SAVE_FILE, ControlType::RadioButton, "Save File", true, true, true, true, 14, 42, 60, 10},
        {IDC_PARSER_SAVE_FOLDER, ControlType::RadioButton, "Save Folder", false, true, true, false, 80, 42, 60, 10},
        {IDC_PARSER_DESTINATION, ControlType::Edit, "", true, true, false, false, 14, 60, 240, 14},
        {IDC_PARSER_BROWSE, ControlType::PushButton, "...", true, true, false, false, 258, 60, 28, 14},
        {IDC_PARSER_SAVE, ControlType::PushButton, "Save", true, true, false, false, 80, 96, 50, 14},
        {IDOK, ControlType::PushButton, "Close", true, true, false, false, 170, 96, 50, 14},
    };
    return t;
}

}  // namespace

CDlgParserOzdXml::CDlgParserOzdXml() : Dialog(ParserTemplate()) { }

bool CDlgParserOzdXml::OnInitDialog()
{
    // Taken once here; OnSave dereferences m_pOzmiInfo, so both buttons rely on this having run
    // first.
    m_pOzmiInfo = &OzmiInfoOf(*this);
    m_pChipInfo = m_pOzmiInfo->m_pChipInfo;
    CheckDlgButton(IDC_PARSER_SAVE_FILE, BST_CHECKED);
    CheckDlgButton(IDC_PARSER_SAVE_FOLDER, BST_UNCHECKED);
    // Driver folder, then lib\Option, then the chip name with ".ozd"; UpdateData(false) then puts
    // this and the still empty destination into the edits.
    m_strSource = gstrDriverFolder + "\\lib\\Option\\" + gstrChipName + ".ozd";
    UpdateData(false);
    return true;
}

void CDlgParserOzdXml::DoDataExchange(DataExchange& dx)
{
    dx.Text(IDC_PARSER_SOURCE, m_strSource);
    dx.Text(IDC_PARSER_DESTINATION, m_strDestination);
}

bool CDlgParserOzdXml::OnCommand(int id, int notify)
{
    if (notify == BN_CLICKED && id == IDC_PARSER_BROWSE) {
        OnBrowse();
        return true;
    }
    if (notify == BN_CLICKED && id == IDC_PARSER_SAVE) {
        OnSave();
        return true;
    }
    return Dialog::OnCommand(id, notify);
}

void CDlgParserOzdXml::OnBrowse()
{
    // With Save Folder selected the button does nothing.
    if (IsDlgButtonChecked(IDC_PARSER_SAVE_FILE) != BST_CHECKED)
        return;
    FileDialogSpec spec;
    spec.strDefExt = "ozd";
    spec.strFilter = "(*.ozd)|*.ozd||";
    spec.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    std::string path;
    // A cancelled file dialog keeps the earlier destination; UpdateData(false) then rewrites both
    // edits from the members, replacing anything typed into them.
    if (GetFileName(nullptr, spec, path))
        m_strDestination = path;
    UpdateData(false);
}

void CDlgParserOzdXml::OnSave()
{
    if (IsDlgButtonChecked(IDC_PARSER_SAVE_FILE) != BST_CHECKED)
        return;
    // An empty destination skips the write and reports the same message as a failed write.
    const bool bSaved =
        !m_strDestination.empty() && m_pOzmiInfo->m_FlowControl.WriteFlowControlXml(m_strDestination.c_str());
    AfxMessageBox(bSaved ? "Save File OK" : "File Format error", MB_OK);
}
