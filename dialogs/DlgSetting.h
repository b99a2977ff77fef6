// CDlgSetting: the settings tab dialog the IDE opens (DllHx3Cap 0x6E through RunSettingDialog). It
// holds the driver's option pages, decides from the chip and the driver's switches which pages get a
// tab, shows one page at a time over the tab control, and on OK runs the chip's option checks and
// saves the project options. Pages reach the central object through their owner, this dialog
// (OzmiInfoOf in DialogSupport.h).
//
// Pages, in the order their windows are made: General 5113, LCD 5125, Update 5114, page-lock 5154,
// ADC 15128 (never a tab), and the three debug pages 5146, 5148, 5147 (tabs "Debug1".."Debug3" when
// DebugInfo.xml has ShowDbgDlg "Y"). Each page comes from the factory of its slot: the driver's own
// pages are built in; a module that builds a debug page fills its slot with SetSettingPageFactory at
// load. A slot without a factory gets an empty page of its template id, so its tab still works.
#pragma once
#include <functional>
#include <memory>

#include "platform/ui/Dialog.h"

class COzmiInfo;

inline constexpr int IDD_SETTING = 5111;
inline constexpr int IDC_SETTING_TAB = 5109;
inline constexpr unsigned kSettingTimer = 1;
inline constexpr unsigned kSettingTimerMs = 2000;

enum SettingPage {
    kPageGeneral,
    kPageLcd,
    kPageUpdate,
    kPagePageLock,
    kPageAdc,
    kPageDebugSetting,  // tab "Debug1", template 5146
    kPageDownloadTest,  // tab "Debug2", template 5148
    kPageIceTest,       // tab "Debug3", template 5147
    kSettingPageCount
};

using SettingPageFactory = std::function<std::unique_ptr<platform::ui::Dialog>()>;
// Replaces the factory of a slot (an empty factory restores the default).
void SetSettingPageFactory(SettingPage slot, SettingPageFactory factory);
// The template id of a slot's page.
int SettingPageTemplateId(SettingPage slot);

class CDlgSetting : public platform::ui::Dialog {
public:
    CDlgSetting();
    ~CDlgSetting() override;

    COzmiInfo* m_pOzmiInfo = nullptr;

    platform::ui::Dialog* Page(SettingPage slot) const { return m_Pages[slot].get(); }
    // The tab of a page; -1 when it has none.
    int TabIndex(SettingPage slot) const { return m_nTab[slot]; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    LRESULT OnNotify(int id, platform::ui::NotifyInfo& info) override;
    void OnPaint(platform::ui::PaintContext& dc) override;
    void OnTimer(unsigned id) override;

private:
    void ComputeTabs();
    void InsertTabTexts();
    void PlaceFirstPage();
    void OnTabChange();
    std::string PageTitle(SettingPage slot) const;
    bool HasPageLock() const;

    std::unique_ptr<platform::ui::Dialog> m_Pages[kSettingPageCount];
    int m_nTab[kSettingPageCount] = {};
    unsigned m_nTimerId = 0;
};
