/*
 * Builds one drop-down list per option menu of the chip at run time, with labels painted beside
 * them, and keeps the lists in step with rule texts from the chip data. OnInitDialog copies the
 * central object's saved bytes and choices into the chip, builds the rows and applies the start
 * rules; OnCommand applies rules again on each selection change. OnOK runs ValidateOptions, which
 * turns the selections into option bytes and choice numbers and only then writes them to the chip
 * and the central object. Every read of the menus holds a COptionMenuLock, and row k maps to menu
 * k and to control id IDC_OPTION_COMBO_FIRST + k.
 */
#include "dialogs/DlgOptionView.h"

#include <algorithm>
#include <cstring>

#include "chipdb/OptionRules.h"
#include "core/session/COzmiInfo.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/OptionMenus.h"
#include "platform/Format.h"

using namespace platform::ui;

namespace {

DialogTemplate OptionViewTemplate()
{
    DialogTemplate t{IDD_OPTION_VIEW, "Smart Option", 296, 216, "Arial", 10, {}};
    t.controls = {
        {IDOK, ControlType::DefPushButton, "OK", true, true, false, false, 53, 193, 50, 14},
        {IDCANCEL, ControlType::PushButton, "Cancel", true, true, false, false, 188, 193, 50, 14},
    };
    return t;
}

constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

bool Contains(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

// Converts vertical dialog units to pixels at eight units per kDialogBaseUnitY, so DuToPixelsY(8)
// is exactly kDialogBaseUnitY.
int DuToPixelsY(int du) { return du * kDialogBaseUnitY / 8; }

}  // namespace

CDlgOptionView::CDlgOptionView() : Dialog(OptionViewTemplate()) { }

// The family sits in bits 8 to 23 of CHIP_ID: a CHIP_ID of 0x584012 shifts to 0x5840, which
// matches family 0x5840.
bool CDlgOptionView::IsChip(DWORD dwFamily) const { return ((m_pChipInfo->CHIP_ID >> 8) & 0xFFFF) == dwFamily; }

void CDlgOptionView::Box(const std::string& text) { AfxMessageBox(text, MB_OK); }

std::string CDlgOptionView::SelectedText(int row) const
{
    const int id = IDC_OPTION_COMBO_FIRST + row;
    return GetLBText(id, GetCurSel(id));
}

bool CDlgOptionView::OnInitDialog()
{
    Dialog::OnInitDialog();
    m_pOzmiInfo = &OzmiInfoOf(*this);
    m_pChipInfo = m_pOzmiInfo->m_pChipInfo;
    // Without chip info the dialog opens with no lists and no rules applied.
    if (!m_pChipInfo)
        return true;
    // The chip takes the central object's bytes and choices first, so the lists open on the state
    // saved there.
    std::memcpy(m_pChipInfo->SYSCFG, m_pOzmiInfo->m_SysCfg, sizeof(m_pChipInfo->SYSCFG));
    std::memcpy(m_pChipInfo->FIRST, m_pOzmiInfo->m_OptionBytes, sizeof(m_pChipInfo->FIRST));
    BuildOptionControls(GetSafeHwnd());
    CenterWindow();
    // The rules run after the lists exist, because they read the selections.
    ApplyChoiceRules();
    return true;
}

// Lays out one row per menu: a label whose width is measured from "title : ", then a list as wide
// as the widest choice plus 32 pixels, with rows 12 dialog units plus one pixel apart. The 60-unit
// list height is the drop-down's height. A second pass, under a fresh lock, fills each list and
// selects ChoiceIndex of the 1-based menu number.
bool CDlgOptionView::BuildOptionControls(HWND hParent)
{
    if (!hParent)
        return false;
    // Cleared so that a rebuild does not append to the old rows.
    m_Rows.clear();
    int y = 2;
    int widest = 0;
    {
        COptionMenuLock lock(*m_pChipInfo);
        const OptionMenuItem* pMenus = lock.Get();
        const int nMenus = OptionMenuCount(pMenus);
        for (int k = 0; k < nMenus; ++k) {
            const OptionMenuItem& menu = pMenus[k];
            Row row;
            int x = 2;
            const std::string label = std::string(menu.szTitle) + " : ";
            row.nLabelW = GetTextExtent(label).cx;
            row.nLabelH = DuToPixelsY(8);
            row.nLabelX = x;
            row.nLabelY = y + 4;
            x += row.nLabelW + 2;
            int widestChoice = 0;
            for (int c = 0; c < menu.Choices.GetSize(); ++c)
                widestChoice = std::max(widestChoice, static_cast<int>(GetTextExtent(menu.Choices.GetAt(c)).cx));
            const int w = widestChoice + 32;
            row.rcCombo = RECT{x, y, x + w, y + DuToPixelsY(60)};
            ControlTemplate combo{IDC_OPTION_COMBO_FIRST + k, ControlType::ComboBox, ""};
            combo.dwStyle = CBS_DROPDOWNLIST;
            // A list counts as present when it was made now or when a control with that id already
            // exists.
            row.bCombo = CreateControl(combo, row.rcCombo) || HasControl(combo.nId);
            x += w + 2;
            widest = std::max(widest, x);
            y += DuToPixelsY(12) + 1;
            m_Rows.push_back(row);
        }
    }
    SetScrollRange(SB_HORZ, 0, widest + 8, false);
    SetScrollRange(SB_VERT, 0, y + 8, false);

    const RECT rcWindow = GetWindowRect();
    int width = rcWindow.right - rcWindow.left;
    const int height = rcWindow.bottom - rcWindow.top;
    // The window widens to the rows' width plus 32 only when the rows are wider; the height then
    // always grows by 20.
    if (widest > width) {
        width = widest + 32;
        MoveWindow(RECT{0, 0, width, height});
    }
    MoveWindow(RECT{0, 0, width, height + 20});
    // OK and Cancel keep their x positions and move to 4 pixels below the last row, 26 pixels
    // high.
    for (int id : {IDCANCEL, IDOK}) {
        const RECT rc = GetItemRect(id);
        MoveItem(id, RECT{rc.left, y + 4, rc.right, y + 4 + 26});
    }

    COptionMenuLock lock(*m_pChipInfo);
    const OptionMenuItem* pMenus = lock.Get();
    // m_Rows holds one entry per menu counted in the first pass, and the same index reads the
    // menus again here.
    for (int k = 0; k < static_cast<int>(m_Rows.size()); ++k) {
        const int id = IDC_OPTION_COMBO_FIRST + k;
        for (int c = 0; c < pMenus[k].Choices.GetSize(); ++c)
            AddString(id, pMenus[k].Choices.GetAt(c));
        // ChoiceIndex takes the menu number counted from 1, hence k + 1.
        SetCurSel(id, ChoiceIndex(*m_pChipInfo, k + 1));
    }
    return true;
}

// Labels are drawn text rather than controls and are shifted by the scroll positions. Rows lie
// from top to bottom, so rows above the client area are skipped and the loop stops at the first
// row below it.
void CDlgOptionView::PaintOptionLabels(PaintContext& dc)
{
    if (!m_pChipInfo)
        return;
    // Mode 1 is transparent, so labels draw over the dialog background; the old mode and colour
    // are restored at the end.
    const int oldMode = dc.SetBkMode(1);
    const COLORREF oldColor = dc.GetTextColor();
    const RECT client = GetClientRect();
    const int dx = GetScrollPos(SB_HORZ);
    const int dy = GetScrollPos(SB_VERT);
    COptionMenuLock lock(*m_pChipInfo);
    const OptionMenuItem* pMenus = lock.Get();
    for (int k = 0; k < static_cast<int>(m_Rows.size()); ++k) {
        const Row& row = m_Rows[k];
        const int y = row.nLabelY - dy;
        if (y + row.nLabelH < client.top)
            continue;
        if (y > client.bottom)
            break;
        // Menus with a negative mask get blue labels.
        dc.SetTextColor(pMenus[k].nMask < 0 ? kBlue : kBlack);
        dc.TextOut(row.nLabelX - dx, y, std::string(pMenus[k].szTitle) + " : ");
    }
    dc.SetTextColor(oldColor);
    dc.SetBkMode(oldMode);
}

// The text is matched as a substring of each title, so every menu whose title holds it is changed,
// not only the first.
void CDlgOptionView::ApplyTarget(const Target& target)
{
    if (!target.bSet)
        return;
    COptionMenuLock lock(*m_pChipInfo);
    const OptionMenuItem* pMenus = lock.Get();
    for (int k = 0; k < static_cast<int>(m_Rows.size()); ++k) {
        if (!Contains(pMenus[k].szTitle, target.strText.c_str()))
            continue;
        EnableWindow(IDC_OPTION_COMBO_FIRST + k, target.bEnable);
        if (target.nSel >= 0)
            SetCurSel(IDC_OPTION_COMBO_FIRST + k, target.nSel);
    }
}

// Force-disable flags from the chip data tie the PREAD, FRCPSC and WDT lists to the central WDT
// flag, and disable ICE Mode when its flag is set. Each row's current choice may then pick a
// target; a later row's target replaces an earlier one, so only the last is applied, once, after
// the loop.
void CDlgOptionView::ApplyChoiceRules()
{
    const CIcInfo& chip = *m_pChipInfo;
    const SystemConfigRecord& config = chip.SystemConfig;
    const bool bWdt = m_pOzmiInfo->m_bWdtEnabled != 0;
    Target target;
    COptionMenuLock lock(*m_pChipInfo);
    const OptionMenuItem* pMenus = lock.Get();
    for (int k = 0; k < static_cast<int>(m_Rows.size()); ++k) {
        const char* title = pMenus[k].szTitle;
        const int id = IDC_OPTION_COMBO_FIRST + k;
        if ((config.PREADForceDisable && Contains(title, "PREAD")) ||
            (config.FRCPSCForceDisable && Contains(title, "FRCPSC")) ||
            (config.WDTForceDisable && Contains(title, "WDT")))
            EnableWindow(id, bWdt);
        if (config.ICEMode4WireForceDisable && Contains(title, "ICE Mode"))
            EnableWindow(id, false);
        const std::string text = SelectedText(k);
        // For example, "4-Wire" on family 0x5840 disables every list whose title holds "Operating
        // Voltage" and selects its index 1.
        if (text == "4-Wire" && IsChip(0x5840))
            target = Target{true, "Operating Voltage", false, 1};
        else if (text == "5-Wire" && IsChip(0x5840))
            target = Target{true, "Operating Voltage", true, -1};
        else if (Contains(title, "IAP data reserve range") && text != "No reserve range")
            target = Target{true, "On Chip CRC16", false, -1};
        else if (Contains(title, "On Chip CRC16") && text == "Enable")
            target = Target{true, "IAP data reserve range", false, -1};
    }
    ApplyTarget(target);
}

// Only selection changes of a row's list are handled here; every other command goes straight to
// the base handler, and handled ones go there afterwards.
bool CDlgOptionView::OnCommand(int id, int notify)
{
    const int row = id - IDC_OPTION_COMBO_FIRST;
    if (notify != CBN_SELCHANGE || row < 0 || row >= static_cast<int>(m_Rows.size()))
        return Dialog::OnCommand(id, notify);

    const CIcInfo& chip = *m_pChipInfo;
    const COzmiInfo& ozmi = *m_pOzmiInfo;
    const int sel = GetCurSel(id);
    const std::string text = GetLBText(id, sel);
    std::string title;
    int nByteIndex = 0, nMask = 0, nValue = 0;
    {
        COptionMenuLock lock(*m_pChipInfo);
        const OptionMenuItem& menu = lock.Get()[row];
        title = menu.szTitle;
        nByteIndex = menu.nByteIndex;
        nMask = menu.nMask;
        // A selection outside the value table gives value 0.
        nValue = sel >= 0 && sel < kOptionMenuValues ? menu.nValue[sel] : 0;
    }
    Target target;
    if (text == "MOVC Lock") {
        Box(ozmi.LanguageText("MOVCLock",
                              "Setting \"MOVC Lock\" configuration may disable the \"MOVC\" "
                              "instruction for [0000~01ffh] code area."));
    } else if (text == "4-Wire" && IsChip(0x5840)) {
        target = Target{true, "Operating Voltage", false, 1};
    } else if (text == "5-Wire" && IsChip(0x5840)) {
        target = Target{true, "Operating Voltage", true, -1};
    }
    // These title checks come after the text checks, so on a reserve-range or CRC16 row they
    // replace any wire target. The reserve-range list enables CRC16 only while "No reserve range"
    // is chosen.
    if (title.find("IAP data reserve range") != std::string::npos)
        target = Target{true, "On Chip CRC16", text == "No reserve range", -1};
    if (title.find("On Chip CRC16") != std::string::npos) {
        if (text == "Enable") {
            target = Target{true, "IAP data reserve range", false, -1};
            // The CRC address warning is skipped when the chip data sets CRC16EnableMsgSkip.
            if (chip.CRC16EnableMsgSkip == 0)
                Box(ozmi.FormatText("CodeRangeLimit_CRC16",
                                    "With On Chip CRC16, addresses 0x%04X and 0x%04X hold the CRC and cannot be "
                                    "used by the program.",
                                    chip.OnChipCRC16.unCRC16LoAddr, chip.OnChipCRC16.HiAddr));
        } else if (text == "Disable") {
            target = Target{true, "IAP data reserve range", true, -1};
        }
    }
    // The LVR warning shows only when the chosen value differs from the menu's bits in the ICE
    // default bytes (OPT_ICE).
    if (title.find("LVR") != std::string::npos && chip.SystemConfig.SkipLVRWarning == 0 &&
        (chip.OPT_ICE[nByteIndex] & nMask) != nValue) {
        std::string warning;
        // The text key uses bits 8 to 15 of CHIP_ID as five hex digits, so 0x584012 gives
        // "LVRWarning00040"; when no text is found under that key, no box appears.
        if (ozmi.GetText(platform::Format("LVRWarning%05X", static_cast<unsigned>((chip.CHIP_ID >> 8) & 0xFF)),
                         warning))
            Box(warning);
    }
    ApplyTarget(target);
    return Dialog::OnCommand(id, notify);
}

// Builds new option bytes and 1-based choice numbers in locals, one list at a time, with each menu
// ORing its value and its byte's OR mask into a zeroed byte. Nothing outside is written until
// every list is read and any WDT question is answered Yes, so a 0 return leaves pOptionBytes, the
// chip and the central object untouched.
WORD CDlgOptionView::ValidateOptions(BYTE* pOptionBytes, const BYTE* pOrMask)
{
    if (!pOptionBytes || !pOrMask || !m_pChipInfo || m_Rows.empty() || !m_Rows[0].bCombo)
        return 0;
    CIcInfo& chip = *m_pChipInfo;
    COzmiInfo& ozmi = *m_pOzmiInfo;
    BYTE bytes[kOptionBytes] = {};
    int choices[kOptionMenuBlock] = {};
    bool bAskWdt = false;
    {
        COptionMenuLock lock(chip);
        const OptionMenuItem* pMenus = lock.Get();
        if (!pMenus)
            return 0;
        for (int k = 0; k < static_cast<int>(m_Rows.size()); ++k) {
            const OptionMenuItem& menu = pMenus[k];
            const int id = IDC_OPTION_COMBO_FIRST + k;
            int s = GetCurSel(id);
            const std::string text = GetLBText(id, s);
            const int idx = menu.nByteIndex;
            if (s < 0 || s >= kOptionMenuValues) {
                // A list without a selection (its menu's first choice lies past its choices) keeps the
                // menu as it is.
                choices[k + 1] = chip.FIRST[k + 1];
                // Only the menu's own bits are kept from SYSCFG; a mask of 0 or less keeps none.
                if (menu.nMask > 0)
                    bytes[idx] |= static_cast<BYTE>(chip.SYSCFG[idx] & menu.nMask);
                bytes[idx] |= pOrMask[idx];
                continue;
            }
            // Disabling low voltage reset is refused: after the box, the first choice's value and
            // choice number 1 are used instead.
            if (text == "Low Voltage Reset Disable") {
                const bool bLvr1 = IsChip(0x5838) || IsChip(0x5839);
                Box(bLvr1 ? ozmi.LanguageText("LVR1Enable", "LVR1 must be Enable!!")
                          : ozmi.LanguageText("LVREnable", "LVR must be Enable!!"));
                s = 0;
            }
            if (chip.Enable4WireUse5V == 0) {
                // When the chip does not allow 5V with 4-Wire, choosing "5V mode" right after a
                // "4-Wire" row sets the previous menu to choice number 2 and clears bit 0x10 of
                // its byte, keeping that byte's OR mask.
                if (text == "5V mode" && k > 0 && SelectedText(k - 1) == "4-Wire") {
                    Box(ozmi.LanguageText("Use5V5Wire_0013", "In 5V mode, must use 5-Wire!!"));
                    const int prev = pMenus[k - 1].nByteIndex;
                    choices[k] = 2;
                    bytes[prev] &= static_cast<BYTE>(~0x10);
                    bytes[prev] |= pOrMask[prev];
                }
                // The WDT question is only noted here and is asked once, after the lock is
                // released.
                if (ozmi.m_bWdtEnabled && chip.SystemConfig.WDTForceDisable &&
                    text == "Set SFR 0xF7 to enable/disable WDT")
                    bAskWdt = true;
            }
            // Choice numbers count from 1, with menu k at index k + 1, which is the layout of
            // FIRST.
            choices[k + 1] = s + 1;
            bytes[idx] |= static_cast<BYTE>(menu.nValue[s]);
            bytes[idx] |= pOrMask[idx];
        }
    }
    if (bAskWdt) {
        const std::string question = DialogText(ozmi, "DlgOptionViewWDTDisable", "Disable the watchdog timer?");
        // A No refuses the whole OK and returns 0 before anything is stored.
        if (MessageBox(nullptr, question, "", MB_YESNO | MB_ICONQUESTION | MB_SYSTEMMODAL) == IDNO)
            return 0;
        ozmi.m_bWdtEnabled = 0;
    }
    // The whole kOptionBytes buffer is copied, so pOptionBytes must hold that many bytes.
    std::memcpy(pOptionBytes, bytes, sizeof(bytes));
    std::memcpy(chip.FIRST, choices, sizeof(chip.FIRST));
    // The chip's masks are applied to SYSCFG after the copy. When pOptionBytes is SYSCFG, as OnOK
    // passes it, this masks the new bytes before they reach the central object.
    ApplyOptionMasks(chip.SYSCFG, sizeof(chip.SYSCFG), chip, chip.OPT_MASK_A, chip.OPT_MASK_O, kApplyToBuffer);
    std::memcpy(ozmi.m_SysCfg, chip.SYSCFG, sizeof(ozmi.m_SysCfg));
    std::memcpy(ozmi.m_OptionBytes, chip.FIRST, sizeof(ozmi.m_OptionBytes));
    return 1;
}

// Passes SYSCFG as the destination and OPT_MASK_O as the OR mask; a refused validation keeps the
// dialog open.
void CDlgOptionView::OnOK()
{
    if (ValidateOptions(m_pChipInfo ? m_pChipInfo->SYSCFG : nullptr, m_pChipInfo ? m_pChipInfo->OPT_MASK_O : nullptr) ==
        0)
        return;
    CIcInfo& chip = *m_pChipInfo;
    // For family 0x5827 with bytes 0xF0, 0xE0, a note is shown, then the second byte becomes 0xFE
    // and menu 2 takes choice number 1, in the chip and the central object alike.
    if (IsChip(0x5827) && chip.SYSCFG[0] == 0xF0 && chip.SYSCFG[1] == 0xE0) {
        AfxMessageBox("Important note : \nAuto change select to \"PROMSG : 16K/8K 1st\". ", MB_OK);
        chip.SYSCFG[1] = 0xFE;
        m_pOzmiInfo->m_SysCfg[1] = 0xFE;
        chip.FIRST[2] = 1;
        m_pOzmiInfo->m_OptionBytes[2] = 1;
    }
    Dialog::OnOK();
}
