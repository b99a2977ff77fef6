// CDlgPageADC: the settings page of an ADC display. The settings dialog makes it with the other pages
// but gives it no tab and never shows it; its 300 ms timer ticks while the settings dialog is open.
// The display and refresh it would start do nothing in this driver.
#pragma once
#include <string>

#include "platform/ui/Dialog.h"

class COzmiInfo;

inline constexpr int IDD_PAGE_ADC = 15128;
inline constexpr int IDC_ADC_DISPLAY = 5090;
inline constexpr int IDC_ADC_SHOW_IN_DEBUG = 5091;
inline constexpr int IDC_ADC_FILE = 5092;
inline constexpr int IDC_ADC_BROWSE = 5093;
inline constexpr int IDC_ADC_BUILD = 5097;
inline constexpr int IDC_ADC_DOWNLOAD = 5098;
inline constexpr int IDC_ADC_RADIO1 = 5121;
inline constexpr int IDC_ADC_RADIO2 = 5122;

class CDlgPageADC : public platform::ui::Dialog {
public:
    CDlgPageADC();
    unsigned Ticks() const { return m_nTicks; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notify) override;
    void OnTimer(unsigned id) override;
    void DoDataExchange(platform::ui::DataExchange& dx) override;

private:
    platform::ui::Dialog* m_pOwner = nullptr;
    COzmiInfo* m_pOzmiInfo = nullptr;
    int m_nShowInDebug = 0;
    std::string m_strSettingFile;
    unsigned m_nTicks = 0;
};
