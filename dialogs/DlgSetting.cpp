/*
 * Builds the settings tab dialog and its pages and switches between them. OnInitDialog settles the
 * central object, starts a timer that fires once, and works out each slot's tab index. It then
 * creates every slot's page window as a child (from a registered factory, else the built-in class,
 * else an empty page), inserts the tab texts in tab order and shows General. A tab change hides
 * every page and shows the one whose slot holds the selected index, while OnPaint keeps the pages
 * laid over the tab control below its row of tabs.
 */
#include "dialogs/DlgSetting.h"

#include <string>

#include "chipdb/IcInfo.h"
#include "core/session/COzmiInfo.h"
#include "core/session/ProjectOptionFile.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/DlgPageADC.h"
#include "dialogs/DlgPageGeneral.h"
#include "dialogs/DlgPageLCD.h"
#include "dialogs/DlgPageLock.h"
#include "dialogs/DlgPageUpdate.h"

using namespace platform::ui;

namespace {

// Indexed by SettingPage; an empty page takes its slot's entry as template id, so
// kPageDebugSetting (5) gets 5146.
constexpr int kPageTemplateIds[kSettingPageCount] = {5113, 5125, 5114, 5154, 15128, 5146, 5148, 5147};

// Until a module fills its slot, a page is an empty window of its template.
class CDlgEmptyPage : public Dialog {
public:
    explicit CDlgEmptyPage(int templateId)
        : Dialog(DialogTemplate{templateId, "", 307, 222, "Arial", 10, {}, false}) { }
};

// Only five slots have built-in classes; the debug slots fall through to an empty page of their
// template.
SettingPageFactory DefaultFactory(SettingPage slot)
{
    switch (slot) {
    case kPageGeneral: return [] { return std::make_unique<CDlgPageGeneral>(); };
    case kPageLcd: return [] { return std::make_unique<CDlgPageLCD>(); };
    case kPageUpdate: return [] { return std::make_unique<CDlgPageUpdate>(); };
    case kPagePageLock: return [] { return std::make_unique<CDlgPageLock>(); };
    case kPageAdc: return [] { return std::make_unique<CDlgPageADC>(); };
    default: break;
    }
    const int id = kPageTemplateIds[slot];
    return [id] { return std::make_unique<CDlgEmptyPage>(id); };
}

SettingPageFactory& Factory(SettingPage slot)
{
    // Default-constructed, so every slot starts with an empty factory, which OnInitDialog treats
    // as "use the default".
    static SettingPageFactory factories[kSettingPageCount];
    return factories[slot];
}

DialogTemplate SettingTemplate()
{
    DialogTemplate t{IDD_SETTING, "Setting...", 319, 259, "MS Sans Serif", 8, {}};
    t.controls = {
        {IDC_SETTING_TAB, ControlType::TabControl, "", true, true, false, false, 7, 7, 305, 226},
        {IDOK, ControlType::DefPushButton, "OK", true, true, false, false, 134, 238, 50, 14},
    };
    return t;
}

// The order a tab change compares the pages in.
constexpr SettingPage kTabChangeOrder[] = {kPageGeneral, kPageLcd,          kPagePageLock,     kPageAdc,
                                           kPageUpdate,  kPageDebugSetting, kPageDownloadTest, kPageIceTest};
// Offset of the pages below the top of the tab control's client area (the row of tabs).
constexpr int kTabRowHeight = 21;

}  // namespace

void SetSettingPageFactory(SettingPage slot, SettingPageFactory factory)
{
    // Out-of-range slots are ignored; since an empty factory tests false in OnInitDialog, storing
    // one brings back the default at the next initialisation.
    if (slot >= 0 && slot < kSettingPageCount)
        Factory(slot) = std::move(factory);
}

int SettingPageTemplateId(SettingPage slot)
{
    // 0 for a slot outside the table.
    return slot >= 0 && slot < kSettingPageCount ? kPageTemplateIds[slot] : 0;
}

CDlgSetting::CDlgSetting() : Dialog(SettingTemplate())
{
    // All -1 until ComputeTabs runs, so TabIndex reports no tab before the dialog is initialised.
    for (int& tab : m_nTab)
        tab = -1;
}

CDlgSetting::~CDlgSetting()
{
    // The pages' windows go before the pages.
    DestroyWindow();
}

// False when no chip is selected.
bool CDlgSetting::HasPageLock() const { return m_pOzmiInfo->m_pChipInfo && m_pOzmiInfo->m_pChipInfo->PageLock.Enable; }

void CDlgSetting::ComputeTabs()
{
    // Tabs are numbered consecutively in display order, and ADC never gets one. Example: a chip
    // with page lock, custom off and debug off gives General 0, page lock 1, LCD 2, Update 3, and
    // -1 for every other slot.
    for (int& tab : m_nTab)
        tab = -1;
    int n = 0;
    m_nTab[kPageGeneral] = n++;
    if (HasPageLock())
        m_nTab[kPagePageLock] = n++;
    m_nTab[kPageLcd] = n++;
    if (!m_pOzmiInfo->m_Custom.bEnable)
        m_nTab[kPageUpdate] = n++;
    if (m_pOzmiInfo->m_bShowDbgDlg) {
        m_nTab[kPageDebugSetting] = n++;
        m_nTab[kPageDownloadTest] = n++;
        m_nTab[kPageIceTest] = n++;
    }
}

bool CDlgSetting::OnInitDialog()
{
    Dialog::OnInitDialog();
    // A central object set by the opener before this point wins; otherwise the global one is used,
    // and every later step dereferences it.
    if (!m_pOzmiInfo)
        m_pOzmiInfo = &g_OzmiInfo;
    // OnTimer calls OpenTarmel once, about two seconds after opening, then kills this timer.
    m_nTimerId = SetTimer(kSettingTimer, kSettingTimerMs);
    // Must come before InsertTabTexts and OnTabChange, which both match slots by m_nTab.
    ComputeTabs();
    m_pOzmiInfo->m_SharedState.SetHostState(HOST_STATE_SETTINGS);
    for (int slot = 0; slot < kSettingPageCount; ++slot) {
        const SettingPageFactory& factory = Factory(static_cast<SettingPage>(slot));
        // A factory that returns null still leaves a working page through the empty page below,
        // and every slot gets a window whether it has a tab or not.
        m_Pages[slot] = factory ? factory() : DefaultFactory(static_cast<SettingPage>(slot))();
        if (!m_Pages[slot])
            m_Pages[slot] = std::make_unique<CDlgEmptyPage>(kPageTemplateIds[slot]);
        m_Pages[slot]->Create(GetSafeHwnd());
    }
    InsertTabTexts();
    // General is placed and shown first, and selection 0 matches it because ComputeTabs always
    // gives General tab 0.
    PlaceFirstPage();
    SetWindowText(PageTitle(kPageGeneral));
    m_Pages[kPageGeneral]->ShowWindow(true);
    SetCurSel(IDC_SETTING_TAB, 0);
    return true;
}

void CDlgSetting::InsertTabTexts()
{
    const COzmiInfo& ozmi = *m_pOzmiInfo;
    const bool bLcd = ozmi.m_pChipInfo && ozmi.m_pChipInfo->LCD_SIZE != 0;
    const std::pair<SettingPage, std::string> texts[] = {
        {kPageGeneral, DialogText(ozmi, "DlgPage_General", "General")},
        {kPagePageLock, DialogText(ozmi, "DlgTitle_PageLock", "Page Lock")},
        {kPageLcd, bLcd ? DialogText(ozmi, "DlgPage_EditLCD", "LCD") : DialogText(ozmi, "DlgPage_NoLCD", "No LCD")},
        {kPageUpdate, DialogText(ozmi, "DlgPage_OnlineCheck", "Update")},
        {kPageDebugSetting, "Debug1"},
        {kPageDownloadTest, "Debug2"},
        {kPageIceTest, "Debug3"},
    };
    // Scanning index by index inserts each text at its own position in ascending order, so the
    // tabs end up in m_nTab order. Slots at -1 are never inserted, and neither is ADC, which has
    // no text.
    for (int index = 0; index < kSettingPageCount; ++index)
        for (const auto& [slot, text] : texts)
            if (m_nTab[slot] == index)
                InsertString(IDC_SETTING_TAB, index, text);
}

std::string CDlgSetting::PageTitle(SettingPage slot) const
{
    const COzmiInfo& ozmi = *m_pOzmiInfo;
    switch (slot) {
    // The General title appends the driver version to the looked-up text; slots without a text key
    // get fixed strings.
    case kPageGeneral: return DialogText(ozmi, "DlgTitle_Version", "") + ozmi.GetDriverVersion();
    case kPageLcd: return DialogText(ozmi, "DlgTitle_LCD", "");
    case kPagePageLock: return DialogText(ozmi, "DlgTitle_PageLock", "");
    case kPageAdc: return "ADC Setting";
    case kPageUpdate: return DialogText(ozmi, "DlgTitle_Update", "");
    case kPageDebugSetting: return "Debug Only";
    case kPageDownloadTest: return "Risc-V Only";
    case kPageIceTest: return "Debug 2";
    default: return {};
    }
}

void CDlgSetting::PlaceFirstPage()
{
    Dialog& general = *m_Pages[kPageGeneral];
    const RECT tab = GetItemRect(IDC_SETTING_TAB);
    RECT rc{0, 0, tab.right - tab.left, tab.bottom - tab.top};
    const RECT page = general.GetClientRect();
    // The shift is applied only when the page's client rectangle exactly equals the tab control's
    // size; either way the rectangle goes to screen coordinates before the move.
    if (rc.left == page.left && rc.top == page.top && rc.right == page.right && rc.bottom == page.bottom) {
        rc.left += 25;
        rc.right += 25;
        rc.top -= 45;
        rc.bottom -= 65;
    }
    general.MoveWindow(ClientToScreen(rc));
    general.ShowWindow(true);
}

void CDlgSetting::OnPaint(PaintContext& dc)
{
    const RECT tab = GetItemScreenRect(IDC_SETTING_TAB);
    // The page area is the tab control's rectangle less the row of tabs at its top.
    const RECT rc{tab.left, tab.top + kTabRowHeight, tab.right, tab.bottom};
    const bool bDebug = m_pOzmiInfo && m_pOzmiInfo->m_bShowDbgDlg;
    for (int slot = 0; slot < kSettingPageCount; ++slot) {
        // Skips ADC, the page-lock page when the chip has no page lock, and the debug pages when
        // debug is off.
        if (!m_Pages[slot] || slot == kPageAdc)
            continue;
        if (slot == kPagePageLock && !HasPageLock())
            continue;
        if ((slot == kPageDebugSetting || slot == kPageDownloadTest || slot == kPageIceTest) && !bDebug)
            continue;
        m_Pages[slot]->MoveWindow(rc, true);
    }
}

LRESULT CDlgSetting::OnNotify(int id, NotifyInfo& info)
{
    if (id == IDC_SETTING_TAB && info.code == TCN_SELCHANGE)
        OnTabChange();
    return 0;
}

void CDlgSetting::OnTabChange()
{
    // Hiding every page first means that a selection matching no slot, or no selection at all,
    // leaves the area blank.
    for (auto& page : m_Pages)
        if (page)
            page->ShowWindow(false);
    const int sel = GetCurSel(IDC_SETTING_TAB);
    if (sel < 0)
        return;
    // Slots at -1 never equal a valid selection, so only pages with a tab can be shown.
    for (SettingPage slot : kTabChangeOrder) {
        if (m_nTab[slot] != sel)
            continue;
        SetWindowText(PageTitle(slot));
        m_Pages[slot]->ShowWindow(true);
        return;
    }
}

void CDlgSetting::OnTimer(unsigned id)
{
    // Other timer ids are ignored.
    if (id != kSettingTimer)
        return;
    m_pOzmiInfo->OpenTarmel(false);
    // Killing the timer after its first tick makes the open run once.
    KillTimer(m_nTimerId);
}

void CDlgSetting::OnOK()
{
    // The chip checks run before the save, and only when a chip is selected.
    if (CIcInfo* pChip = m_pOzmiInfo->m_pChipInfo) {
        pChip->ShowFrequencySuggestion();
        pChip->ShowPromsgNote();
    }
    // A failed save is reported, but OK still closes the dialog.
    if (!m_pOzmiInfo->TrySaveProjectOptions())
        ShowSettingNotSaved(*m_pOzmiInfo, ProjectOptionFilePath());
    Dialog::OnOK();
}
