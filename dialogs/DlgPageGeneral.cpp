/*
 * Runs the General settings page: the device list, an option list showing each menu's chosen text,
 * and buttons for Smart Option, Reset Option, burn files, the QTP form and the version file. The
 * chip's SYSCFG bytes and FIRST choice numbers are the shared state: Smart Option and Reset Option
 * change them, DecodeOptionChoices is given SYSCFG and writes into FIRST, and WriteCfgwText lists
 * the choices, folds their values back into SYSCFG, writes the CFGW text file and shows the option
 * number. OnInitDialog must find the global device in the chip list, or the page fails to open;
 * project switches are written only while the chosen device is that global device.
 */
#include "dialogs/DlgPageGeneral.h"

#include <cstring>
#include <memory>

#include "chipdb/ChipDescription.h"
#include "chipdb/ChipPaths.h"
#include "chipdb/OptionRules.h"
#include "common/FileUtil.h"
#include "common/WindowUtil.h"
#include "core/session/COzmiInfo.h"
#include "core/session/DialogLinks.h"
#include "core/session/ProjectOptionFile.h"
#include "core/session/ProjectPaths.h"
#include "dialogs/DialogLaunchers.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/DisplaySwitches.h"
#include "dialogs/DlgNotePicture.h"
#include "dialogs/OptionMenus.h"
#include "platform/Format.h"
#include "platform/Path.h"
#include "platform/TextFile.h"

using namespace platform::ui;

namespace {

DialogTemplate GeneralTemplate()
{
    DialogTemplate t{IDD_PAGE_GENERAL, "", 307, 222, "Arial", 10, {}, false};
    ControlTemplate device{IDC_GEN_DEVICE, ControlType::ComboBox, "", false, true, false, false, 50, 5, 90, 80};
    device.bSort = true;
    device.dwStyle = CBS_DROPDOWNLIST;
    ControlTemplate optionNumber{IDC_GEN_OPTION_NUM, ControlType::Edit, "", false, true, false, false, 230, 5, 35, 12};
    optionNumber.nLimitText = 16;
    t.controls = {
        {IDC_GEN_DEVICE_LABEL, ControlType::Static, "Device :", true, true, false, false, 7, 7, 40, 8},
        device,
        {IDC_GEN_OPTION, ControlType::PushButton, "Option...", true, true, false, false, 7, 22, 60, 14},
        {IDC_GEN_RESET_OPTION, ControlType::PushButton, "Reset Option", true, true, false, false, 72, 22, 60, 14},
        {IDC_GEN_MAKE_BURN, ControlType::PushButton, "Make *.ozmi", true, true, false, false, 137, 22, 60, 14},
        {IDC_GEN_OPTION_NUM_LABEL, ControlType::Static, "Option Number(hex) : ", true, true, false, false, 150, 7, 78,
         8},
        optionNumber,
        {IDC_GEN_OPTION_NUM2, ControlType::Edit, "", false, true, false, false, 268, 5, 35, 12},
        {IDC_GEN_DOWNLOAD_GROUP, ControlType::GroupBox, "Download Function", true, true, false, false, 202, 20, 100,
         50},
        {IDC_GEN_ERASE, ControlType::CheckBox, "Erase Flash", true, false, true, false, 208, 30, 80, 10},
        {IDC_GEN_PROGRAM, ControlType::CheckBox, "Program Flash", false, true, true, false, 208, 42, 80, 10},
        {IDC_GEN_VERIFY, ControlType::CheckBox, "Verify Flash", false, true, true, false, 208, 54, 80, 10},
        {IDC_GEN_QTP, ControlType::PushButton, "QTP Form Generator", true, true, false, false, 7, 40, 90, 14},
        {IDC_GEN_VERSION_INFO, ControlType::PushButton, "Make Version Info", true, true, false, false, 102, 40, 95, 14},
        {IDC_GEN_NO_ICE_MSG, ControlType::CheckBox, "Don't Show ICE Message", true, true, true, false, 7, 58, 95, 10},
        {IDC_GEN_NO_AP_MSG, ControlType::CheckBox, "Don't Show AP Message", true, true, true, false, 102, 58, 95, 10},
        {IDC_GEN_OVERWRITE_FRCF, ControlType::CheckBox, "Overwrite FRCF", true, true, true, false, 7, 70, 95, 10},
        {IDC_GEN_ATK_DISABLE, ControlType::CheckBox, "ATK Disable only for K3916D", true, true, true, false, 102, 70,
         100, 10},
        {IDC_GEN_COMPILE_MAKE, ControlType::CheckBox, "Compile + Make Ozmi", true, true, true, false, 208, 74, 95, 10},
        {IDC_GEN_OPTION_LIST, ControlType::ListView, "", true, true, false, false, 7, 86, 293, 112},
        {IDC_GEN_STATUS, ControlType::Edit, "", false, true, false, false, 7, 202, 293, 12},
    };
    return t;
}

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
// Longer driver-folder paths leave the option list empty.
constexpr std::size_t kMaxDriverFolder = 480;

}  // namespace

// The device starts as the global device name, so IsSelectedDevice holds until the user picks
// another device.
CDlgPageGeneral::CDlgPageGeneral() : Dialog(GeneralTemplate()), m_strDevice(gszDeviceName) { }

bool CDlgPageGeneral::IsSelectedDevice() const { return m_strDevice == gszDeviceName; }

void CDlgPageGeneral::DoDataExchange(DataExchange& dx)
{
    // The option number text is exchanged with a 16-character limit, the same as the edit box's
    // limit.
    dx.Text(IDC_GEN_OPTION_NUM, m_strOptionNumber, 16);
    dx.CBString(IDC_GEN_DEVICE, m_strDevice);
    dx.Check(IDC_GEN_COMPILE_MAKE, m_nCompileWithMake);
}

bool CDlgPageGeneral::OnInitDialog()
{
    m_pOzmiInfo = &OzmiInfoOf(*this);
    COzmiInfo& ozmi = *m_pOzmiInfo;
    m_pChipInfo = ozmi.m_pChipInfo;
    m_pFlashCtrl = &ozmi.m_FlashCtrl;
    m_pMessageTable = &ozmi.m_MessageTable;
    // Without chip info the page fails to open.
    if (!m_pChipInfo)
        return false;
    CIcInfo& chip = *m_pChipInfo;

    // Overwrite FRCF shows for family 0x5831, or when the chip data asks for it for tests.
    ShowWindow(IDC_GEN_OVERWRITE_FRCF,
               ((chip.CHIP_ID >> 8) & 0xFFFF) == 0x5831 || chip.SystemConfig.ShowFRCFForTest != 0);
    const bool bAtk = chip.SystemConfig.ShowATKDisable == 1;
    ShowWindow(IDC_GEN_ATK_DISABLE, bAtk);
    if (bAtk)
        CheckDlgButton(IDC_GEN_ATK_DISABLE, ozmi.m_bAtkEnable == 0 ? BST_CHECKED : BST_UNCHECKED);
    // The device combo must be filled first, because it sets m_strDevice, which SetupOptionList
    // and IsSelectedDevice read; an unknown global device fails the page.
    if (!FillDeviceCombo())
        return false;
    SetupOptionList();
    const std::string optionFile = ProjectOptionFilePath();
    if (IsSelectedDevice())
        ReadLcdViewSetting(optionFile);
    ModifyStyle(IDC_GEN_OPTION_LIST, 0, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS);
    SetExtendedStyle(IDC_GEN_OPTION_LIST, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    // Without an option file on disk, the options start from Reset Option, that is, from the
    // chip's ICE default bytes.
    if (optionFile.empty() || !platform::FileExists(optionFile))
        OnResetOption();

    // Program and Verify mirror the host's option flags, and both start unchecked when there are
    // no host options; Erase is not set here.
    const UINT flags = ozmi.GetHostLink().pOptions ? ozmi.GetHostLink().pOptions->dwOptFlags : 0;
    CheckDlgButton(IDC_GEN_PROGRAM, (flags & OPT_PROGRAM) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_GEN_VERIFY, (flags & OPT_VERIFY) ? BST_CHECKED : BST_UNCHECKED);
    // A W_IRCF of 255 disables the FRCF box.
    if (chip.W_IRCF == 255)
        EnableWindow(IDC_GEN_OVERWRITE_FRCF, false);
    else
        CheckDlgButton(IDC_GEN_OVERWRITE_FRCF, ozmi.m_bIrcfO ? BST_CHECKED : BST_UNCHECKED);
    // Without an ICE note the box is disabled and the ICE message switch is cleared; otherwise
    // "Don't Show" is checked when the switch is 0.
    if (chip.W_ICENOTE == 0) {
        EnableWindow(IDC_GEN_NO_ICE_MSG, false);
        ozmi.m_bIceMess = 0;
    } else {
        CheckDlgButton(IDC_GEN_NO_ICE_MSG, ozmi.m_bIceMess == 0 ? BST_CHECKED : BST_UNCHECKED);
    }
    if (chip.W_APNOTE == 0)
        EnableWindow(IDC_GEN_NO_AP_MSG, false);
    else
        CheckDlgButton(IDC_GEN_NO_AP_MSG, bShowApMessage == 0 ? BST_CHECKED : BST_UNCHECKED);
    SetCaptions();

    // Compile + Make shows only when the settings allow it and m_bF01Flag is clear. When the
    // settings do not allow it, both the page's flag and the central flag are cleared as well.
    const bool bCompileAllowed = ozmi.m_Settings.bCompileWithMakeOzmi != 0;
    ShowWindow(IDC_GEN_COMPILE_MAKE, bCompileAllowed);
    m_nCompileWithMake = ozmi.m_bCompileWithMakeOzmi;
    ShowWindow(IDC_GEN_QTP, !ozmi.m_Custom.bEnable);
    if (ozmi.m_bF01Flag)
        ShowWindow(IDC_GEN_COMPILE_MAKE, false);
    if (!bCompileAllowed) {
        ShowWindow(IDC_GEN_COMPILE_MAKE, false);
        m_nCompileWithMake = 0;
        ozmi.m_bCompileWithMakeOzmi = 0;
    }
    // Pushes the option number, device and compile flag into their controls last, after every
    // member is set.
    UpdateData(false);
    return true;
}

// Captions come from the language texts by key; the burn-file and compile captions format the
// custom extension into their text through %s.
void CDlgPageGeneral::SetCaptions()
{
    const COzmiInfo& ozmi = *m_pOzmiInfo;
    const std::string& ext = ozmi.m_Custom.strExtension;
    SetCaptionByKey(*this, IDC_GEN_DEVICE_LABEL, ozmi, "DlgPageGeneral_Device");
    SetCaptionByKey(*this, IDC_GEN_OPTION, ozmi, "DlgPageGeneral_Option");
    SetCaptionByKey(*this, IDC_GEN_RESET_OPTION, ozmi, "DlgPageGeneral_ResetOption");
    SetCaptionByFormatKey(*this, IDC_GEN_MAKE_BURN, ozmi, "DlgPageGeneral_MakeBurnFile", "Make *%s", ext);
    SetCaptionByKey(*this, IDC_GEN_OPTION_NUM_LABEL, ozmi, "DlgPageGeneral_OptionNum");
    SetCaptionByKey(*this, IDC_GEN_DOWNLOAD_GROUP, ozmi, "DlgPageGeneral_DownloadFunction");
    SetCaptionByKey(*this, IDC_GEN_QTP, ozmi, "DlgPageGeneral_QTPForm");
    SetCaptionByKey(*this, IDC_GEN_VERSION_INFO, ozmi, "DlgPageGeneral_MakeVersionInfo");
    SetCaptionByKey(*this, IDC_GEN_NO_ICE_MSG, ozmi, "DlgPageGeneral_DoNotShowICEMsg");
    SetCaptionByKey(*this, IDC_GEN_NO_AP_MSG, ozmi, "DlgPageGeneral_DoNotShowAPMsg");
    SetCaptionByKey(*this, IDC_GEN_OVERWRITE_FRCF, ozmi, "DlgPageGeneral_OverwriteFRCF");
    SetCaptionByFormatKey(*this, IDC_GEN_COMPILE_MAKE, ozmi, "DlgPageGeneral_CompileWithMakeNote", "Compile + Make %s",
                          ext);
}

// Adds every name from the chip list; the combo sorts, so index 0 is the sorted first name, not
// the list's first. When the global device is missing, that first name is selected, a box names
// the global device and the list's last entry, and false makes the page fail.
bool CDlgPageGeneral::FillDeviceCombo()
{
    const CSafeVector<ChipListItem>& list = m_pChipInfo->ChipList;
    bool bFound = false;
    std::string last;
    for (int i = 0; i < list.GetSize(); ++i) {
        const std::string name = list.GetAt(i).strName;
        AddString(IDC_GEN_DEVICE, name);
        last = name;
        if (name == gszDeviceName)
            bFound = true;
    }
    if (bFound) {
        m_strDevice = gszDeviceName;
        return true;
    }
    SetCurSel(IDC_GEN_DEVICE, 0);
    m_strDevice = GetLBText(IDC_GEN_DEVICE, 0);
    MessageBoxPrintf(GetSafeHwnd(), -1, "The Options are no match %s %s!!\n Please check device name again.",
                     gszDeviceName, last.c_str());
    return false;
}

void CDlgPageGeneral::SetupOptionList()
{
    const RECT rc = GetItemRect(IDC_GEN_OPTION_LIST);
    const int width = rc.right - rc.left;
    // Column widths follow the list's width: a 400-pixel list gives 200 for descriptions, 400 for
    // functions and 50 for the third column.
    InsertColumn(IDC_GEN_OPTION_LIST, 0, "Item Description", LVCFMT_LEFT, width / 2);
    InsertColumn(IDC_GEN_OPTION_LIST, 1, "Selected Function", LVCFMT_LEFT, width / 2 + 200);
    InsertColumn(IDC_GEN_OPTION_LIST, 2, "", LVCFMT_LEFT, 50);
    if (gstrDriverFolder.size() >= kMaxDriverFolder)
        return;
    // Another device only draws a warning; its rows are still decoded from the current chip's
    // bytes.
    if (!IsSelectedDevice())
        MessageBoxPrintf(GetSafeHwnd(), -1, "The Options are no match %s!!\n Please check device name again.",
                         gszDeviceName);
    // Choices are decoded from SYSCFG into FIRST, then a first listing (mode 1) inserts the rows.
    DecodeOptionChoices(m_pChipInfo->SYSCFG, m_pChipInfo->FIRST);
    WriteCfgwText(1);
}

int CDlgPageGeneral::DecodeOptionChoices(const BYTE* pOptionBytes, int* pChoices)
{
    return ::DecodeOptionChoices(*m_pChipInfo, *m_pOzmiInfo, pOptionBytes, pChoices);
}

// Menus are numbered from 1.
int CDlgPageGeneral::GetChoiceIndex(int nMenu) const { return ChoiceIndex(*m_pChipInfo, nMenu); }

std::string CDlgPageGeneral::CfgwTextPath() const
{
    // The file sits in the output folder and is named after the project file's title, so a title
    // of "demo" gives "demo_CFGWText.txt".
    const std::string title = GetFileTitleFromPath(gstrProjectFileName.c_str());
    return platform::ToNativePath(gstrOutputFolder + title + "_CFGWText.txt");
}

// Mode 1 inserts the rows and rebuilds m_OptionTexts from the chosen texts. Any other mode
// rewrites the existing rows and, for each listed menu, stores into m_OptionTexts the row's text
// from before this update. Each call rewrites the CFGW text file and the option number boxes.
void CDlgPageGeneral::WriteCfgwText(int nMode)
{
    CIcInfo& chip = *m_pChipInfo;
    chip.ApplyOptionNodeRules();
    // The option texts mark the rows the user changed; a first fill starts them afresh, so texts of
    // an earlier chip never count as changes.
    if (nMode == 1)
        chip.m_OptionTexts.RemoveAll();
    std::string text;
    {
        COptionMenuLock lock(chip);
        const OptionMenuItem* pMenus = lock.Get();
        const int nMenus = OptionMenuCount(pMenus);
        for (int k = 0; k < nMenus; ++k) {
            const OptionMenuItem& menu = pMenus[k];
            const std::string title = std::string(menu.szTitle) + " : ";
            if (nMode == 1)
                InsertItem(IDC_GEN_OPTION_LIST, k, title);
            else
                SetItemText(IDC_GEN_OPTION_LIST, k, 0, title);
            // Read before this call replaces the row's function text.
            const std::string previous = GetItemText(IDC_GEN_OPTION_LIST, k, 1);
            const int ci = GetChoiceIndex(k + 1);
            if (ci >= menu.Choices.GetSize() || ci >= kOptionMenuValues) {
                // A choice past the menu's choices has no text and no value: the row and the option
                // bytes stay as they are.
                if (nMode == 1)
                    chip.m_OptionTexts.Add(previous);
                continue;
            }
            const std::string piece = menu.Choices.GetAt(ci);
            const int idx = menu.nByteIndex;
            // The menu's bits take the choice's value: ORing it over other bits would make a setting
            // that is none of the choices. Listing touches no other bit: the OR mask comes with a
            // choice the user makes (Smart Option, Reset Option), and the bits it covers may hold what
            // the connect read from the chip (its oscillator trim), which an OK must not overwrite.
            if (menu.nMask > 0)
                chip.SYSCFG[idx] &= static_cast<BYTE>(~menu.nMask);
            chip.SYSCFG[idx] |= static_cast<BYTE>(menu.nValue[ci]);
            if (nMode == 1)
                chip.m_OptionTexts.Add(piece);
            else if (k < chip.m_OptionTexts.GetSize())
                chip.m_OptionTexts.SetAt(k, previous);
            SetItemText(IDC_GEN_OPTION_LIST, k, 1, piece);
            // One line per listed menu, with title and choice separated by a tab; skipped menus
            // get no line.
            text += std::string(menu.szTitle) + "\t" + piece + "\n";
        }
    }
    platform::WriteTextFile(CfgwTextPath(), text);

    const OptionNumberText number = OptionNumberTexts(chip.OPT_SIZE, chip.SYSCFG);
    // The first option number box changes only when the texts mark it as present; the second is
    // always rewritten.
    if (number.bFirst) {
        m_strOptionNumber = number.strFirst;
        SetDlgItemText(IDC_GEN_OPTION_NUM, m_strOptionNumber);
    }
    SetDlgItemText(IDC_GEN_OPTION_NUM2, number.strSecond);
}

// Handles the option list only: a double click on the function column opens Smart Option, and
// custom drawing colours each cell.
LRESULT CDlgPageGeneral::OnNotify(int id, NotifyInfo& info)
{
    if (id != IDC_GEN_OPTION_LIST)
        return 0;
    if (info.code == NM_DBLCLK) {
        if (info.nSubItem == 1)
            OnOption();
        return 0;
    }
    if (info.code != NM_CUSTOMDRAW)
        return 0;
    // Asking for item and then subitem notifications lets each cell get its own colours.
    if (info.dwDrawStage == CDDS_PREPAINT)
        return CDRF_NOTIFYITEMDRAW;
    if (info.dwDrawStage == CDDS_ITEMPREPAINT)
        return CDRF_NOTIFYSUBITEMDRAW;
    if (info.dwDrawStage == (CDDS_SUBITEM | CDDS_ITEMPREPAINT)) {
        info.clrText = kBlack;
        info.clrTextBk = kWhite;
        if (info.nSubItem == 1) {
            const CSafeVector<std::string>& texts = m_pChipInfo->m_OptionTexts;
            const std::string shown = GetItemText(IDC_GEN_OPTION_LIST, info.nItem, 1);
            // A function text that differs from the stored text of its row turns red and sets
            // bOptionChanged to 1.
            if (info.nItem >= 0 && info.nItem < texts.GetSize() && shown != texts.GetAt(info.nItem)) {
                info.clrText = kRed;
                bOptionChanged = 1;
            }
        }
    }
    return 0;
}

bool CDlgPageGeneral::OnCommand(int id, int notify)
{
    // Every notification from the device combo is consumed; only a selection change acts on it.
    if (id == IDC_GEN_DEVICE) {
        if (notify == CBN_SELCHANGE)
            OnDeviceChange();
        return true;
    }
    if (notify != BN_CLICKED)
        return Dialog::OnCommand(id, notify);
    switch (id) {
    case IDC_GEN_OPTION: OnOption(); return true;
    case IDC_GEN_RESET_OPTION: OnResetOption(); return true;
    case IDC_GEN_MAKE_BURN: OnMakeBurnFile(); return true;
    case IDC_GEN_QTP: OnQtpForm(); return true;
    case IDC_GEN_ERASE: OnFlashFlag(id, OPT_ERASE, kKeyFlashErase); return true;
    case IDC_GEN_PROGRAM: OnFlashFlag(id, OPT_PROGRAM, kKeyFlashProgram); return true;
    case IDC_GEN_VERIFY: OnFlashFlag(id, OPT_VERIFY, kKeyFlashVerify); return true;
    case IDC_GEN_NO_ICE_MSG:
    case IDC_GEN_NO_AP_MSG: OnMessageSwitch(id); return true;
    case IDC_GEN_OVERWRITE_FRCF:
        // The FRCF switch follows the box only for the global device.
        if (IsSelectedDevice())
            m_pOzmiInfo->m_bIrcfO = IsDlgButtonChecked(id) == BST_CHECKED ? 1 : 0;
        return true;
    case IDC_GEN_ATK_DISABLE:
        // The box reads "Disable", so checked gives m_bAtkEnable 0, and the list is redone in mode
        // 0.
        m_pOzmiInfo->m_bAtkEnable = IsDlgButtonChecked(id) == BST_CHECKED ? 0 : 1;
        WriteCfgwText(0);
        return true;
    case IDC_GEN_COMPILE_MAKE: OnCompileWithMake(); return true;
    case IDC_GEN_VERSION_INFO: OnMakeVersionInfo(); return true;
    default: return Dialog::OnCommand(id, notify);
    }
}

void CDlgPageGeneral::OnOption()
{
    COzmiInfo& ozmi = *m_pOzmiInfo;
    // The current chip bytes and choices go to the central object first, because Smart Option's
    // OnInitDialog loads the chip back from there.
    std::memcpy(ozmi.m_SysCfg, m_pChipInfo->SYSCFG, sizeof(ozmi.m_SysCfg));
    std::memcpy(ozmi.m_OptionBytes, m_pChipInfo->FIRST, sizeof(ozmi.m_OptionBytes));
    const int result = RunSmartOptionDialog(m_strDevice);
    // The AP box is checked again when the AP switch is 0 after Smart Option.
    if (bShowApMessage == 0)
        CheckDlgButton(IDC_GEN_NO_AP_MSG, BST_CHECKED);
    // Both OK and Cancel relist the options and read the controls back; other results leave the
    // list as it was.
    if (result == IDOK || result == IDCANCEL) {
        WriteCfgwText(0);
        UpdateData(true);
    }
}

// When the chip forces WDT off and the central WDT flag is set, a No leaves every option as it
// was. Otherwise SYSCFG restarts from the ICE default bytes with the chip's masks, the central
// bytes follow, the choices are decoded and the list is redone.
void CDlgPageGeneral::OnResetOption()
{
    COzmiInfo& ozmi = *m_pOzmiInfo;
    CIcInfo& chip = *m_pChipInfo;
    if (ozmi.m_bWdtEnabled && chip.SystemConfig.WDTForceDisable) {
        const std::string question = DialogText(ozmi, "DlgOptionViewWDTDisable", "Disable the watchdog timer?");
        if (MessageBox(nullptr, question, "", MB_YESNO | MB_ICONQUESTION | MB_SYSTEMMODAL) == IDNO)
            return;
        ozmi.m_bWdtEnabled = 0;
    }
    std::memcpy(chip.SYSCFG, chip.OPT_ICE, sizeof(chip.SYSCFG));
    ApplyOptionMasks(chip.SYSCFG, sizeof(chip.SYSCFG), chip, chip.OPT_MASK_A, chip.OPT_MASK_O, kApplyToBuffer);
    std::memcpy(ozmi.m_SysCfg, chip.SYSCFG, sizeof(ozmi.m_SysCfg));
    DecodeOptionChoices(chip.SYSCFG, chip.FIRST);
    WriteCfgwText(0);
}

// The custom extension replaces ".ozmi" only when bNameChange is set; otherwise a base of
// "out/ABC" with suffix "_Empty" gives "out/ABC_Empty.ozmi".
std::string CDlgPageGeneral::BurnFileName(const std::string& base, const char* suffix) const
{
    const ChipCustomRecord& custom = m_pOzmiInfo->m_Custom;
    return base + suffix + (custom.bNameChange ? custom.strExtension : std::string(".ozmi"));
}

void CDlgPageGeneral::OnMakeBurnFile()
{
    COzmiInfo& ozmi = *m_pOzmiInfo;
    // With the debug copy switch set, every chip in the list gets its own normal and empty burn
    // file in the output folder before the current chip's file is made.
    if (ozmi.m_nDbgOzmiCopyFile) {
        const CSafeVector<ChipListItem>& list = m_pChipInfo->ChipList;
        for (int i = 0; i < list.GetSize(); ++i) {
            const std::string name = list.GetAt(i).strName;
            // Names must be plain and shorter than szChipName, leaving at least one byte after the
            // copied characters.
            if (!IsPlainChipName(name) || name.size() >= sizeof(CIcInfo::szChipName))
                continue;
            auto pChip = std::make_unique<CIcInfo>();
            // Each file is made and reported as its own chip's.
            name.copy(pChip->szChipName, name.size());
            pChip->AttachSession(&ozmi);
            // A chip whose description does not load makes no burn files.
            if (!LoadChipDescription(*pChip, ChipDescriptionPath(gstrDriverFolder, name)))
                continue;
            // Each copy uses LoadIceOptionBytes and an IAP range option of 0, not the current
            // chip's settings.
            pChip->LoadIceOptionBytes();
            pChip->SetIapRangeOption(0);
            const std::string base = gstrOutputFolder + name;
            ozmi.m_BurnFileMaker.MakeBurnFile(pChip.get(), BurnFileName(base, "").c_str(), gstrOutputBase.c_str(),
                                              CBurnFileMaker::eMakeShowResult | CBurnFileMaker::eMakeRangeBoxes);
            ozmi.m_BurnFileMaker.MakeBurnFile(pChip.get(), BurnFileName(base, "_Empty").c_str(), gstrOutputBase.c_str(),
                                              CBurnFileMaker::eMakeEmptyChip);
        }
    }
    // The current chip's burn file is made only after the hex file loads, and it is named after
    // gstrOutputBase.
    if (!m_pFlashCtrl->LoadHexForBurn(gstrOutputBase, false))
        return;
    ozmi.m_BurnFileMaker.MakeBurnFile(m_pChipInfo, BurnFileName(gstrOutputBase, "").c_str(), gstrOutputBase.c_str(),
                                      CBurnFileMaker::eMakeShowResult | CBurnFileMaker::eMakeRangeBoxes);
    // Any warning left in the chip notes is shown after the file is made.
    if (!ozmi.m_ChipNotes.m_strWarning.empty())
        AfxMessageBox(ozmi.m_ChipNotes.m_strWarning, MB_OK);
}

// Loads a fresh chip description for gstrChipName, makes its empty-chip burn file, and opens the
// QTP form dialog through the dialog link with the device, the FNC file and the ICE default bytes.
void CDlgPageGeneral::OnQtpForm()
{
    COzmiInfo& ozmi = *m_pOzmiInfo;
    if (!IsPlainChipName(gstrChipName))
        return;
    auto pChip = std::make_unique<CIcInfo>();
    pChip->AttachSession(&ozmi);
    if (!LoadChipDescription(*pChip, ChipDescriptionPath(gstrDriverFolder, gstrChipName)))
        return;
    pChip->LoadIceOptionBytes();
    // The empty-chip burn file is made for the form: when no form was made, none made here stays.
    const std::string strEmpty = BurnFileName(gstrOutputBase, "_Empty");
    const bool bHadEmpty = platform::FileExists(platform::ToNativePath(strEmpty));
    ozmi.m_BurnFileMaker.MakeBurnFile(pChip.get(), strEmpty.c_str(), gstrOutputBase.c_str(),
                                      CBurnFileMaker::eMakeEmptyChip);
    // The byte count passed never exceeds kOptionBytes, whatever OPT_SIZE holds.
    const int nSize = static_cast<int>(std::min<DWORD>(pChip->OPT_SIZE, kOptionBytes));
    int nResult = IDCANCEL;
    // Without a linked QTP dialog the result stays IDCANCEL, so a newly made empty file is
    // removed.
    if (g_DialogLinks.pfnRunQtpFormDialog)
        nResult =
            g_DialogLinks.pfnRunQtpFormDialog(&ozmi, m_strDevice, ozmi.m_HostPaths.strFncFile, pChip->OPT_ICE, nSize);
    if (nResult != IDOK && !bHadEmpty)
        platform::RemoveFile(platform::ToNativePath(strEmpty));
}

void CDlgPageGeneral::OnFlashFlag(int id, UINT bit, const char* key)
{
    const bool bChecked = IsDlgButtonChecked(id) == BST_CHECKED;
    if (HostOptionValues* pOptions = m_pOzmiInfo->GetHostLink().pOptions) {
        // The flag's bit is cleared, then set again only when the box is checked, so the other
        // host flags keep their values.
        pOptions->dwOptFlags &= ~bit;
        if (bChecked)
            pOptions->dwOptFlags |= bit;
    }
    // The switch is saved to the project only for the global device; a failed write shows a note
    // naming the option file.
    if (IsSelectedDevice() && !WriteProjectSwitch(kSectionDataState, key, bChecked))
        ShowSettingNotSaved(*m_pOzmiInfo, ProjectOptionFilePath());
}

void CDlgPageGeneral::OnMessageSwitch(int id)
{
    if (!IsSelectedDevice())
        return;
    // The boxes read "Don't Show", so a checked box stores the switch as off.
    const bool bOn = IsDlgButtonChecked(id) != BST_CHECKED;
    BOOL bSaved;
    if (id == IDC_GEN_NO_ICE_MSG) {
        bSaved = WriteProjectSwitch(kSectionDataState, kKeyIceMess, bOn);
        m_pOzmiInfo->m_bIceMess = bOn ? 1 : 0;
    } else {
        bSaved = WriteProjectSwitch(kSectionDataState, kKeyApMess, bOn);
        bShowApMessage = bOn ? 1 : 0;
    }
    if (!bSaved)
        ShowSettingNotSaved(*m_pOzmiInfo, ProjectOptionFilePath());
}

void CDlgPageGeneral::OnCompileWithMake()
{
    COzmiInfo& ozmi = *m_pOzmiInfo;
    // Reads the check box into m_nCompileWithMake first. The central flag follows it even when the
    // settings disallow Compile + Make, but a job is written only when both allow it.
    UpdateData(true);
    ozmi.m_bCompileWithMakeOzmi = m_nCompileWithMake ? 1 : 0;
    if (!m_nCompileWithMake || !ozmi.m_Settings.bCompileWithMakeOzmi)
        return;
    const int result = ozmi.m_BurnFileMaker.WriteCompanionJob();
    // Both a freshly written job and an up-to-date job count as success.
    if (result != CBurnFileMaker::eJobWritten && result != CBurnFileMaker::eJobUpToDate) {
        // No note points to a batch file that was not written.
        AfxMessageBox("The job folder for making burn files could not be written.", MB_OK | MB_ICONERROR);
        return;
    }
    CDlgNotePicture note;
    note.m_strPicturePath = platform::JoinPath(gstrDriverFolder, "Note/compile+make");
    note.m_strPathText = ozmi.m_BurnFileMaker.m_strBatchPath;
    note.m_strMessage = DialogText(ozmi, "CompileWithMakeBurnFileNote", "");
    note.DoModal();
}

void CDlgPageGeneral::OnMakeVersionInfo()
{
    const COzmiInfo& ozmi = *m_pOzmiInfo;
    // The version file is the output base with ".ver" appended and holds the driver version and a
    // newline; nothing is written unless the user answers Yes.
    const std::string path = gstrOutputBase + ".ver";
    const std::string question =
        ozmi.FormatText("DlgPageGeneral_IsMakeVersionInfo", "Write the version file\n%s\n?", path);
    if (AfxMessageBox(question, MB_YESNO) != IDYES)
        return;
    platform::WriteTextFile(platform::ToNativePath(path), ozmi.GetDriverVersion() + "\n");
}

void CDlgPageGeneral::OnDeviceChange()
{
    m_strDevice = GetLBText(IDC_GEN_DEVICE, GetCurSel(IDC_GEN_DEVICE));
    DeleteAllItems(IDC_GEN_OPTION_LIST);
    // Columns are deleted from the last to the first, so each index still names its column when it
    // is deleted.
    for (int col : {2, 1, 0})
        DeleteColumn(IDC_GEN_OPTION_LIST, col);
    // The list is rebuilt for the new device name, and a device other than the global one draws
    // the mismatch warning.
    SetupOptionList();
    // Reads the controls back into the members.
    UpdateData(true);
}
