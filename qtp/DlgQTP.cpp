/*
 * A dialog that prepares a QTP order form. The user picks a chip and a burn file. The dialog reads
 * the file into the shared g_QtpBurnData buffer, checks the chip id stored where the burn image
 * ends against the selected chip's list entry, and then shows the file's checksum and option-menu
 * lines. OnMakeForm reads and checks the file again, copies the .docx template beside the burn
 * file as "<name>_QTP.docx", and types the fields into table 1 of the copy through m_Document. It
 * then saves the copy and offers to show it. A chip's layout is cached in m_IcInfo and m_Shape
 * under the name held in m_strLayoutChip.
 */
#include "qtp/DlgQTP.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "chipdb/ChipDescription.h"
#include "chipdb/ChipPaths.h"
#include "core/session/COzmiInfo.h"
#include "core/session/ProjectPaths.h"
#include "platform/Folder.h"
#include "platform/Format.h"
#include "platform/ModulePath.h"
#include "platform/Path.h"
#include "platform/TextFile.h"
#include "platform/docx/DocumentViewer.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "qtp/QtpBurnData.h"

using namespace platform::ui;

namespace {

// One control of the template: id, kind, caption, initial enabled state, position and size in
// dialog units, and extra style bits.
struct ControlRow {
    int nId;
    ControlType type;
    const char* pszText;
    bool bEnabled;
    int x, y, cx, cy;
    std::uint32_t dwStyle;
};
// Used for the two free-text boxes, which take Enter as a new line and scroll in both directions.
constexpr std::uint32_t kMultiLine = ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL | WS_HSCROLL;
// The template's controls in their tab order; the combo and the protection box stay disabled. The
// programmed-chip radio and the two version labels have room for the message table's English captions
// ("Programmed", "Datasheet version" on two lines), which are longer than the Chinese ones. Seven group
// boxes without an id frame the customer's rows edge to edge, as the cells of the order form do: each
// one starts three units above the line it draws (half its font's height down), on the one before.
constexpr ControlRow kControls[] = {
    {IDC_QTP_EMPTY_CHIP, ControlType::RadioButton, "空片", true, 20, 23, 28, 13, 0},
    {IDC_QTP_PROGRAM_CHIP, ControlType::RadioButton, "程式片", true, 100, 23, 60, 14, 0},
    {IDC_QTP_CHIP_TYPE, ControlType::GroupBox, "晶片類型", true, 12, 11, 152, 31, 0},
    {IDC_QTP_CUSTOMER, ControlType::GroupBox, "客戶", true, 7, 44, 310, 392, 0},
    {-1, ControlType::GroupBox, "", true, 10, 52, 306, 27, 0},
    {-2, ControlType::GroupBox, "", true, 10, 76, 306, 25, 0},
    {-3, ControlType::GroupBox, "", true, 10, 98, 306, 62, 0},
    {-4, ControlType::GroupBox, "", true, 10, 157, 306, 42, 0},
    {-5, ControlType::GroupBox, "", true, 10, 196, 306, 43, 0},
    {-6, ControlType::GroupBox, "", true, 10, 236, 306, 102, 0},
    {-7, ControlType::GroupBox, "", true, 10, 335, 306, 96, 0},
    {5138, ControlType::Static, "寶號", true, 14, 63, 32, 10, 0},
    {IDC_QTP_COMPANY, ControlType::Edit, "", true, 48, 61, 115, 13, 0},
    {5139, ControlType::Static, "電話", true, 168, 63, 33, 10, 0},
    {IDC_QTP_PHONE, ControlType::Edit, "", true, 203, 61, 108, 13, 0},
    {5140, ControlType::Static, "Code no", true, 14, 86, 32, 10, 0},
    {IDC_QTP_CODE_NO, ControlType::Edit, "", true, 48, 84, 115, 13, 0},
    {5141, ControlType::Static, "Dice/PKG", true, 168, 86, 33, 10, 0},
    {IDC_QTP_DICE_PKG, ControlType::Edit, "", true, 203, 84, 108, 13, 0},
    {5142, ControlType::Static, "Lable on dice tray", true, 20, 105, 120, 10, 0},
    {IDC_QTP_LABEL_TEXT, ControlType::Edit, "", true, 20, 117, 292, 37, kMultiLine},
    {5143, ControlType::Static, "Chip名稱", true, 14, 168, 40, 10, 0},
    {IDC_QTP_CHIP, ControlType::ComboBox, "", false, 55, 166, 67, 70, CBS_DROPDOWN},
    {5144, ControlType::Static, "檔名(ozmi)", true, 14, 186, 40, 10, 0},
    {IDC_QTP_FILE, ControlType::Edit, "", true, 55, 184, 241, 13, 0},
    {IDC_QTP_BROWSE, ControlType::PushButton, "...", true, 300, 184, 15, 13, 0},
    {5145, ControlType::Static, "工作電壓", true, 14, 203, 40, 10, 0},
    {IDC_QTP_VOLTAGE, ControlType::Edit, "", true, 55, 201, 51, 14, 0},
    {5146, ControlType::Static, "工作頻率", true, 110, 203, 36, 10, 0},
    {IDC_QTP_FREQUENCY, ControlType::Edit, "", true, 147, 201, 63, 14, 0},
    {-8, ControlType::Static, "MHz", true, 212, 203, 15, 10, 0},
    {5147, ControlType::Static, "應用", true, 232, 203, 17, 10, 0},
    {IDC_QTP_APPLICATION, ControlType::Edit, "", true, 250, 201, 65, 14, 0},
    {5148, ControlType::Static, "滾動碼", true, 14, 220, 40, 10, 0},
    {IDC_QTP_ROLLING_CODE, ControlType::Edit, "", true, 55, 218, 51, 14, 0},
    {5149, ControlType::Static, "檢查和", true, 110, 222, 36, 10, 0},
    {IDC_QTP_CHECKSUM, ControlType::Edit, "", true, 147, 220, 63, 14, ES_READONLY},
    {IDC_QTP_PROTECT, ControlType::CheckBox, "需要燒保護", false, 231, 221, 83, 14, 0},
    {5150, ControlType::Static, "系統組態", true, 18, 244, 120, 10, 0},
    {IDC_QTP_OPTIONS, ControlType::ListBox, "", true, 18, 256, 296, 79, 0},
    {5151, ControlType::Static, "資料表版別", true, 14, 342, 44, 17, 0},
    {IDC_QTP_TABLE_VERSION, ControlType::Edit, "", true, 59, 342, 97, 17, 0},
    {5152, ControlType::Static, "AP Note版別", true, 160, 342, 42, 17, 0},
    {IDC_QTP_APNOTE_VERSION, ControlType::Edit, "", true, 203, 342, 112, 17, 0},
    {5153, ControlType::Static, "其它", true, 19, 368, 120, 10, 0},
    {IDC_QTP_OTHERS, ControlType::Edit, "", true, 19, 380, 296, 47, kMultiLine},
    {IDOK, ControlType::DefPushButton, "OK", true, 91, 443, 39, 12, 0},
    {IDCANCEL, ControlType::PushButton, "Cancel", true, 189, 443, 39, 12, 0},
};

DialogTemplate QtpTemplate()
{
    DialogTemplate t;
    t.nId = IDD_QTP;
    t.strTitle = "QTP Generator";
    t.cx = 330;
    t.cy = 462;
    t.strFont = "新細明體";
    t.nFontSize = 10;
    // The negative ids only keep the unnamed group boxes and the "MHz" label distinct; no code
    // looks them up.
    for (const ControlRow& row : kControls) {
        ControlTemplate c;
        c.nId = row.nId;
        c.type = row.type;
        c.strText = row.pszText;
        c.bEnabled = row.bEnabled;
        // Radio buttons and the check box toggle themselves when clicked.
        c.bAuto = row.type == ControlType::RadioButton || row.type == ControlType::CheckBox;
        // Only the empty-chip radio starts a group.
        c.bGroup = row.nId == IDC_QTP_EMPTY_CHIP;
        c.x = row.x;
        c.y = row.y;
        c.cx = row.cx;
        c.cy = row.cy;
        c.dwStyle = row.dwStyle;
        t.controls.push_back(c);
    }
    return t;
}

// Captions from the message table, in this order.
struct CaptionKey {
    int nId;
    const char* pszKey;
};
// Only these controls get text from the message table. The rest, such as "Code no", "Dice/PKG", OK
// and Cancel, keep the template's captions.
constexpr CaptionKey kCaptions[] = {
    {IDC_QTP_EMPTY_CHIP, "DlgQTPEmptyChip"},
    {IDC_QTP_PROGRAM_CHIP, "DlgQTPProgramChip"},
    {IDC_QTP_CHIP_TYPE, "DlgQTPChipType"},
    {IDC_QTP_CUSTOMER, "DlgQTPCustomer"},
    {5138, "DlgQTPCompany"},
    {5139, "DlgQTPPhone"},
    {5143, "DlgQTPChipName"},
    {5144, "DlgQTPFileName"},
    {5145, "DlgQTPVoltage"},
    {5146, "DlgQTPFrequency"},
    {5147, "DlgQTPApplication"},
    {5148, "DlgQTPRollNumber"},
    {5149, "DlgQTPChecksum"},
    {IDC_QTP_PROTECT, "DlgQTPChkProtect"},
    {5150, "DlgQTPConfiguration"},
    {5151, "DlgQTPTableVersion"},
    {5152, "DlgQTPAPNoteVersion"},
    {5153, "DlgQTPOthers"},
};

bool LessIgnoringCase(const std::string& a, const std::string& b)
{
    // Compares byte by byte, with each byte lowered through tolower, so multi-byte characters
    // compare by their byte values. Used to sort the option lines.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) < std::tolower(y);
    });
}

bool EqualIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Every message of the dialog goes through this one OK-only box.
void Box(const std::string& text) { AfxMessageBox(text, MB_OK); }

}  // namespace

std::string QtpTemplatePath(const std::string& strProgramPath)
{
    const std::string folder = platform::FolderOf(strProgramPath, false);
    // The template is looked for two FolderOf steps up from the executable path.
    return platform::JoinPath(platform::FolderOf(folder, false), kQtpTemplateName);
}

std::string QtpFormPath(const std::string& strBurnPath)
{
    const std::string name = platform::FileNameOf(strBurnPath);
    const std::size_t dot = name.find_last_of('.');
    // cut is the length of the extension, dot included. For "out/b.ozmi", cut is 5 and the result
    // is "out/b_QTP.docx". A name without a dot keeps its full length and gets the suffix
    // appended.
    const std::size_t cut = dot == std::string::npos ? 0 : name.size() - dot;
    return strBurnPath.substr(0, strBurnPath.size() - cut) + "_QTP.docx";
}

CDlgQTP::CDlgQTP(COzmiInfo* pOzmiInfo)
    : Dialog(QtpTemplate()), m_strProgramPath(platform::GetExecutablePath()), m_pOzmiInfo(pOzmiInfo)
{
}

CDlgQTP::~CDlgQTP()
{
    // The burn buffer is shared with the rest of the program, so it is cleared when the dialog
    // ends.
    if (!g_QtpBurnData.empty())
        g_QtpBurnData.clear();
}

bool CDlgQTP::OnInitDialog()
{
    m_nChipMode = 0;
    // Chip info must be set before FillChipCombo reads its list.
    m_pChipInfo = m_pOzmiInfo->m_pChipInfo;
    m_IcInfo.AttachSession(m_pOzmiInfo);
    FillChipCombo();
    SelectEmptyChipRadio();
    SetDlgItemText(IDC_QTP_FREQUENCY, "Default");
    const std::string path = gstrOutputBase + "_Empty" + BurnExtension();
    SetDlgItemText(IDC_QTP_FILE, path);
    ReadBurnFileData(path);
    // Message-table captions are applied only when the first burn file passes the check; otherwise
    // the template's captions stay.
    if (ShowBurnFileDetails())
        SetCaptions();
    return true;
}

bool CDlgQTP::OnCommand(int id, int notify)
{
    if (id == IDC_QTP_BROWSE && notify == BN_CLICKED)
        OnBrowseBurnFile();
    else if (id == IDC_QTP_CHIP && notify == CBN_SELCHANGE)
        OnChipSelChange();
    else if (id == IDC_QTP_PROGRAM_CHIP && notify == BN_CLICKED)
        OnProgramChip();
    else if (id == IDC_QTP_EMPTY_CHIP && notify == BN_CLICKED)
        OnEmptyChip();
    else
        return Dialog::OnCommand(id, notify);
    // Handled commands report true; anything else goes to Dialog::OnCommand.
    return true;
}

// The burn-file extension the opener and the maker use for this project.
std::string CDlgQTP::BurnExtension() const
{
    // The project may rename the burn files' extension; without that setting it is ".ozmi".
    return m_pOzmiInfo->m_Custom.bNameChange ? m_pOzmiInfo->m_Custom.strExtension : std::string(".ozmi");
}

void CDlgQTP::FillChipCombo()
{
    ResetContent(IDC_QTP_CHIP);
    if (m_pChipInfo)
        for (int i = 0; i < m_pChipInfo->ChipList.GetSize(); ++i)
            AddString(IDC_QTP_CHIP, m_pChipInfo->ChipList.GetPointerAt(i)->strName);
    // LB_ERR from FindChipExact means no row matches m_strChip.
    SetCurSel(IDC_QTP_CHIP, FindChipExact(m_strChip));
}

// The combo box's exact search: case ignored, from the entry after the first, wrapping round to it.
int CDlgQTP::FindChipExact(const std::string& strChip) const
{
    const int n = GetCount(IDC_QTP_CHIP);
    for (int k = 1; k <= n; ++k) {
        // With n = 3, the rows tried are 1, 2 and then 0. With an empty list the loop never runs,
        // so LB_ERR is returned without any modulo by zero.
        const int row = k % n;
        if (EqualIgnoringCase(GetLBText(IDC_QTP_CHIP, row), strChip))
            return row;
    }
    return LB_ERR;
}

std::string CDlgQTP::SelectedChip() const
{
    const int row = GetCurSel(IDC_QTP_CHIP);
    return row == LB_ERR ? std::string() : GetLBText(IDC_QTP_CHIP, row);
}

void CDlgQTP::SelectEmptyChipRadio()
{
    CheckDlgButton(IDC_QTP_EMPTY_CHIP, BST_CHECKED);
    CheckDlgButton(IDC_QTP_PROGRAM_CHIP, BST_UNCHECKED);
}

// Loads the chip's description into the dialog's own chip object and works out where its burn image
// ends, which is where the information block of its burn files begins.
bool CDlgQTP::LoadChipLayout(const std::string& strChip)
{
    // Cleared first, so a failed load leaves no chip name behind. ShowBurnFileChecksum then blanks
    // the checksum, and the next ListOptionLines tries the load again.
    m_strLayoutChip.clear();
    std::string why;
    // IsPlainChipName must accept the name before it is made into a description path.
    // LoadChipDescription returns 1 on success.
    if (!IsPlainChipName(strChip) ||
        LoadChipDescription(m_IcInfo, ChipDescriptionPath(gstrDriverFolder, strChip)) != 1 ||
        !GetBurnImageShape(m_IcInfo, m_Shape, why))
        return false;
    m_strLayoutChip = strChip;
    return true;
}

bool CDlgQTP::CheckBurnFileChip()
{
    const std::size_t n = g_QtpBurnData.size();
    // The size global is kept in step with the buffer each time the buffer is checked.
    g_nQtpBurnDataSize = static_cast<int>(n);
    const std::string chip = SelectedChip();
    bool bMatch = false;
    // Three id bytes must fit after the image end. A file that is too short, or a chip whose
    // layout does not load, fails the check just as a wrong id does.
    if (m_pChipInfo && LoadChipLayout(chip) && m_Shape.unTotal + 3ull <= n) {
        const BYTE* info = g_QtpBurnData.data() + m_Shape.unTotal;
        // A big-endian 24-bit id: bytes 0x12, 0x34 and 0x56 give 0x123456.
        const DWORD id = static_cast<DWORD>(info[0]) << 16 | static_cast<DWORD>(info[1]) << 8 | info[2];
        for (int i = 0; i < m_pChipInfo->ChipList.GetSize() && !bMatch; ++i) {
            const ChipListItem* item = m_pChipInfo->ChipList.GetPointerAt(i);
            // The id and the name must both match the same list row.
            bMatch = item->Default == id && item->strName == chip;
        }
    }
    if (bMatch)
        return true;
    // In program-chip mode (1) the message asks the user to make the file again; in empty-chip
    // mode it only reports the mismatch.
    const std::string text = m_nChipMode == 1
        ? m_pOzmiInfo->FormatText("DlgQTPMakeBurnFileWarning",
                                  "The %s file was not made for the selected chip. Please make the burn file "
                                  "again for this chip.",
                                  m_pOzmiInfo->m_Custom.strExtension)
        : m_pOzmiInfo->FormatText("ChipNotMatch", "The chip of the %s file does not match the selected chip.",
                                  m_pOzmiInfo->m_Custom.strExtension);
    Box(text);
    return false;
}

void CDlgQTP::ShowBurnFileChecksum()
{
    // The checksum sits at offsets 5 and 6 of the information block, so 7 bytes must exist past
    // the image end.
    if (m_strLayoutChip.empty() || m_Shape.unTotal + 7ull > g_QtpBurnData.size()) {
        SetDlgItemText(IDC_QTP_CHECKSUM, "");
        return;
    }
    const BYTE* info = g_QtpBurnData.data() + m_Shape.unTotal;
    // Big-endian, printed as four upper-case hex digits: 0xAB then 0x0C gives "AB0C".
    SetDlgItemText(IDC_QTP_CHECKSUM, platform::Format("%04X", static_cast<unsigned>(info[5] << 8 | info[6])));
}

void CDlgQTP::ListOptionLines(const std::string& strChip)
{
    // The layout is reloaded only when another chip's layout is cached.
    if (strChip != m_strLayoutChip && !LoadChipLayout(strChip))
        return;
    g_nQtpBurnDataSize = static_cast<int>(g_QtpBurnData.size());
    const std::size_t size = g_QtpBurnData.size();
    const DWORD n = m_IcInfo.IapOptionIndex;
    const std::size_t start = m_Shape.unOptionBase;
    // Copies at most IapOptionIndex option bytes from unOptionBase, bounded by both the array and
    // the file size. Slots past the file's end are left as they are.
    for (DWORD i = 0; i < n && i < static_cast<DWORD>(kOptionBytes) && start + i < size; ++i)
        m_IcInfo.SYSCFG[i] = g_QtpBurnData[start + i];
    // The IAP option byte travels in the information block (byte 7).
    const std::size_t iap = m_Shape.unTotal + 7ull;
    // Slot n takes the IAP byte, but only when n is still inside the array.
    if (n > 0 && n < static_cast<DWORD>(kOptionBytes) && iap < size)
        m_IcInfo.SYSCFG[n] = g_QtpBurnData[iap];

    ResetContent(IDC_QTP_OPTIONS);
    std::vector<std::string> lines;
    std::string line;
    for (int i = 0; i < m_IcInfo.GetOptionMenuCount(); ++i) {
        if (!m_IcInfo.GetOptionMenuText(i, line))
            continue;
        // The title's last character names the option byte the menu describes.
        const std::size_t colon = line.find(':');
        // For "Option 2: ...", c is '2' and d is 2, so the line is kept when n > 2. A line with no
        // digit before the colon gets d = 0 and is kept whenever n > 0. Lines naming "IAP" are
        // always kept.
        const char c = colon != std::string::npos && colon > 0 ? line[colon - 1] : '\0';
        const DWORD d = c >= '0' && c <= '9' ? static_cast<DWORD>(c - '0') : 0;
        if (d < n || line.find("IAP") != std::string::npos)
            lines.push_back(line);
    }
    // A stable sort, so lines equal apart from case keep their menu order.
    std::stable_sort(lines.begin(), lines.end(), LessIgnoringCase);
    for (const std::string& l : lines)
        AddString(IDC_QTP_OPTIONS, l);
}

void CDlgQTP::SetCaptions()
{
    std::string text;
    for (const CaptionKey& caption : kCaptions) {
        m_pOzmiInfo->GetText(caption.pszKey, text);
        // This caption carries a "%s" for the project's custom file name.
        if (caption.nId == 5144)
            SetDlgItemText(caption.nId, platform::FormatChecked(text, "%s", m_pOzmiInfo->m_Custom.strName));
        else
            SetDlgItemText(caption.nId, text);
    }
}

bool CDlgQTP::ShowBurnFileDetails()
{
    // The chip is read before the check, which may load that chip's layout.
    const std::string chip = SelectedChip();
    if (!CheckBurnFileChip()) {
        ClearBurnFileDetails();
        return false;
    }
    ListOptionLines(chip);
    ShowBurnFileChecksum();
    return true;
}

// No burn file passed the check: nothing of an earlier one may stay for the form.
void CDlgQTP::ClearBurnFileDetails()
{
    ResetContent(IDC_QTP_OPTIONS);
    SetDlgItemText(IDC_QTP_CHECKSUM, "");
}

void CDlgQTP::OnEmptyChip()
{
    m_nChipMode = 0;
    // Built from the output folder and name, while OnInitDialog builds the same kind of path from
    // gstrOutputBase.
    const std::string path = gstrOutputFolder + gstrOutputName + "_Empty" + BurnExtension();
    SetDlgItemText(IDC_QTP_FILE, path);
    ReadBurnFileData(path);
    ShowBurnFileDetails();
}

void CDlgQTP::OnProgramChip()
{
    m_nChipMode = 1;
    const std::string path = gstrOutputBase + BurnExtension();
    SetDlgItemText(IDC_QTP_FILE, path);
    // When the file is missing, reading is skipped, so g_QtpBurnData still holds the earlier file;
    // OnMakeForm reads the file again before making a form.
    if (!platform::FileExists(platform::ToNativePath(path))) {
        ClearBurnFileDetails();
        Box(platform::Format("Can't Find the file:\n%s", path.c_str()));
        return;
    }
    ReadBurnFileData(path);
    ShowBurnFileDetails();
}

void CDlgQTP::OnBrowseBurnFile()
{
    // Drops the leading dot: ".ozmi" gives the filter "ozmi|*.ozmi||" and the default name
    // "*.ozmi".
    const std::string ext = BurnExtension().substr(1);
    FileDialogSpec spec;
    spec.bOpen = true;
    spec.strDefExt = ext;
    spec.strFileName = "*." + ext;
    spec.strFilter = ext + "|*." + ext + "||";
    spec.flags = OFN_HIDEREADONLY;
    std::string path;
    // When the dialog is cancelled, nothing changes.
    if (!GetFileName(nullptr, spec, path))
        return;
    SetDlgItemText(IDC_QTP_FILE, path);
    ReadBurnFileData(path);
    ShowBurnFileDetails();
}

void CDlgQTP::OnChipSelChange()
{
    const std::string chip = SelectedChip();
    // In program-chip mode, the file named in the edit box is read again and checked against the
    // newly chosen chip.
    if (IsDlgButtonChecked(IDC_QTP_EMPTY_CHIP) != BST_CHECKED) {
        ReadBurnFileData(GetDlgItemText(IDC_QTP_FILE));
        ShowBurnFileDetails();
        return;
    }
    // An empty-chip burn file of the newly chosen chip, made in the project's output folder.
    if (!IsPlainChipName(chip)) {
        ClearBurnFileDetails();
        return;
    }
    const std::string folder = platform::JoinPath(gstrOutputFolder, "QTP_Form");
    platform::CreateFolders(folder);
    const std::string file = platform::JoinPath(folder, chip + "_Empty" + BurnExtension());
    // The old file is removed first, so that if the description fails to load or the make fails,
    // no earlier file of that name is read below.
    platform::RemoveFile(file);
    if (LoadChipDescription(m_IcInfo, ChipDescriptionPath(gstrDriverFolder, chip)) == 1) {
        // The option bytes are loaded before the burn file is made from m_IcInfo.
        m_IcInfo.LoadIceOptionBytes();
        m_pOzmiInfo->m_BurnFileMaker.MakeBurnFile(&m_IcInfo, file.c_str(), gstrOutputBase.c_str(),
                                                  CBurnFileMaker::eMakeEmptyChip);
    }
    ReadBurnFileData(file);
    ShowBurnFileDetails();
}

// ---- the form ---------------------------------------------------------------------------------------

void CDlgQTP::OnMakeForm()
{
    const std::string strTemplate = QtpTemplatePath(m_strProgramPath);
    const std::string strBurn = GetDlgItemText(IDC_QTP_FILE);
    // Only a file-name part is needed here; the read and check below decide whether the file is
    // usable.
    if (platform::FileNameOf(strBurn).empty()) {
        Box(platform::Format("Can't find the file:\n%s", strBurn.c_str()));
        return;
    }
    // The form names the burn file of edit IDC_QTP_FILE and takes its checksum and options: the file is
    // read and checked as it is now (it may have been typed there or made again meanwhile), and one that
    // fails the check makes no form.
    ReadBurnFileData(strBurn);
    if (!ShowBurnFileDetails())
        return;
    m_strOutFile = QtpFormPath(strBurn);
    const std::string out = platform::ToNativePath(m_strOutFile);
    if (!platform::FileExists(strTemplate)) {
        Box(platform::Format("Can't find the file:\n%s", strTemplate.c_str()));
        return;
    }
    if (!platform::CopyFileBytes(strTemplate, out, false)) {
        Box(platform::Format("Can't create the file:\n%s", m_strOutFile.c_str()));
        return;
    }
    // The steps stop at the first failure, each showing its own message. The document is then
    // closed and the partial copy removed.
    if (!OpenFormDocument() || !GetFormTable() || !FillForm() || !SaveFormDocument()) {
        CloseFormDocument();
        platform::RemoveFile(out);
        return;
    }
    AskShowForm();
    EndDialog(IDOK);
}

bool CDlgQTP::OpenFormDocument()
{
    if (!m_Document.Open(platform::ToNativePath(m_strOutFile))) {
        m_pOzmiInfo->m_MainLog.LogPrintf("QTP form: %s\n", m_Document.Error().c_str());
        Box("文件打開失敗");
        return false;
    }
    if (!m_Document.HasSelection()) {
        Box("打開失敗");
        return false;
    }
    return true;
}

bool CDlgQTP::GetFormTable()
{
    // The form is filled only through table 1.
    if (m_Document.HasTable(1))
        return true;
    Box(platform::Format("The QTP form could not be made:\n%s has no table", kQtpTemplateName));
    return false;
}

void CDlgQTP::TypeAtSelection(const std::string& text) { m_Document.TypeText(text); }

bool CDlgQTP::FillTableCell(int row, int column, const std::string& text)
{
    if (!m_Document.SelectCell(1, row, column)) {
        Box(platform::Format("The QTP form could not be made:\n%s", m_Document.Error().c_str()));
        return false;
    }
    TypeAtSelection(text);
    return true;
}

bool CDlgQTP::FillForm()
{
    // The chip name is typed wherever the opened document's selection lies, before any cell is
    // selected.
    TypeAtSelection(SelectedChip() + " ");
    struct Cell {
        int nRow;
        int nColumn;
        std::string strText;
    };
    const Cell before[] = {
        {2, 2, GetDlgItemText(IDC_QTP_COMPANY)},
        {2, 4, GetDlgItemText(IDC_QTP_PHONE)},
        {3, 2, GetDlgItemText(IDC_QTP_CODE_NO)},
        {3, 4, GetDlgItemText(IDC_QTP_DICE_PKG)},
        {4, 1, "Label on dice tray:\n" + GetDlgItemText(IDC_QTP_LABEL_TEXT)},
        {5, 2, GetDlgItemText(IDC_QTP_FILE)},
        {6, 2, GetDlgItemText(IDC_QTP_VOLTAGE)},
        {6, 4, GetDlgItemText(IDC_QTP_FREQUENCY)},
        {6, 6, GetDlgItemText(IDC_QTP_APPLICATION)},
        {7, 2, GetDlgItemText(IDC_QTP_ROLLING_CODE)},
        {7, 4, GetDlgItemText(IDC_QTP_CHECKSUM)},
        {7, 5, IsDlgButtonChecked(IDC_QTP_PROTECT) == BST_CHECKED ? "V" : ""},
    };
    // Cells are filled in order, and the first one that cannot be selected stops the form.
    for (const Cell& c : before)
        if (!FillTableCell(c.nRow, c.nColumn, c.strText))
            return false;
    if (!m_Document.SelectCell(1, 9, 1)) {
        Box(platform::Format("The QTP form could not be made:\n%s", m_Document.Error().c_str()));
        return false;
    }
    // The option lines are typed one after another into cell (9, 1), with no separator added here.
    for (int i = 0; i < GetCount(IDC_QTP_OPTIONS); ++i)
        TypeAtSelection(GetLBText(IDC_QTP_OPTIONS, i));
    const Cell after[] = {
        {10, 2, GetDlgItemText(IDC_QTP_TABLE_VERSION)},
        {10, 4, GetDlgItemText(IDC_QTP_APNOTE_VERSION)},
        {11, 1, "Other:\n" + GetDlgItemText(IDC_QTP_OTHERS)},
    };
    for (const Cell& c : after)
        if (!FillTableCell(c.nRow, c.nColumn, c.strText))
            return false;
    return true;
}

bool CDlgQTP::SaveFormDocument()
{
    if (m_Document.Save())
        return true;
    Box(platform::Format("The QTP form could not be made:\n%s", m_Document.Error().c_str()));
    return false;
}

void CDlgQTP::AskShowForm()
{
    const std::string text = m_pOzmiInfo->FormatText("DlgQTPCheckShowAPP", "%s", m_strOutFile);
    if (MessageBox(nullptr, text, "Show QTP Form", MB_YESNO) == IDYES) {
        if (!platform::docx::ShowDocument(m_strOutFile))
            Box("你沒有獲得Word APP對象");
        return;
    }
    // The document is closed here only when the user declines to show it.
    CloseFormDocument();
}

void CDlgQTP::CloseFormDocument() { m_Document.Close(); }
