// CDlgPageGeneral: the first page of the settings dialog. It shows the selected device and the chip's
// option menus with the choice the working option bytes select (also written to
// "<output folder><project title>_CFGWText.txt"), and offers the project's actions: the Smart Option
// dialog, resetting the options to the chip's ICE defaults, burn files, the version file, the QTP form
// generator and the companion job ("Compile + Make"), plus a few switches. ICE_MESS, AP_MESS and
// Flash_E/P/V are written into the project option file at the click; IRCF_O, SYSCFG_ATK_ENABLE,
// COMPILE_WITH_MAKEOZMI and the option-string bits change in memory and are saved by the settings
// dialog's OK.
#pragma once
#include <string>

#include "platform/WinTypes.h"
#include "platform/ui/Dialog.h"

class CFlashCtrl;
class CIcInfo;
class CMessageTable;
class COzmiInfo;

inline constexpr int IDD_PAGE_GENERAL = 5113;
inline constexpr int IDC_GEN_DEVICE_LABEL = 5134;
inline constexpr int IDC_GEN_DEVICE = 5115;
inline constexpr int IDC_GEN_OPTION = 5112;
inline constexpr int IDC_GEN_RESET_OPTION = 5119;
inline constexpr int IDC_GEN_MAKE_BURN = 5031;
inline constexpr int IDC_GEN_OPTION_NUM_LABEL = 5135;
inline constexpr int IDC_GEN_OPTION_NUM = 5116;
inline constexpr int IDC_GEN_OPTION_NUM2 = 5118;
inline constexpr int IDC_GEN_DOWNLOAD_GROUP = 5136;
inline constexpr int IDC_GEN_ERASE = 5106;
inline constexpr int IDC_GEN_PROGRAM = 5107;
inline constexpr int IDC_GEN_VERIFY = 5108;
inline constexpr int IDC_GEN_QTP = 5076;
inline constexpr int IDC_GEN_VERSION_INFO = 5032;
inline constexpr int IDC_GEN_NO_ICE_MSG = 5037;
inline constexpr int IDC_GEN_NO_AP_MSG = 5038;
inline constexpr int IDC_GEN_OVERWRITE_FRCF = 5033;
inline constexpr int IDC_GEN_ATK_DISABLE = 5034;
inline constexpr int IDC_GEN_COMPILE_MAKE = 5039;
inline constexpr int IDC_GEN_OPTION_LIST = 5117;
inline constexpr int IDC_GEN_STATUS = 5050;

class CDlgPageGeneral : public platform::ui::Dialog {
public:
    CDlgPageGeneral();

    bool FillDeviceCombo();
    void SetupOptionList();
    int DecodeOptionChoices(const BYTE* pOptionBytes, int* pChoices);
    int GetChoiceIndex(int nMenu) const;
    // 1: the first fill (rows inserted); 0: a refresh (rows updated).
    void WriteCfgwText(int nMode);
    void SetCaptions();
    std::string CfgwTextPath() const;

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notify) override;
    LRESULT OnNotify(int id, platform::ui::NotifyInfo& info) override;
    void DoDataExchange(platform::ui::DataExchange& dx) override;

private:
    bool IsSelectedDevice() const;
    void OnOption();
    void OnResetOption();
    void OnMakeBurnFile();
    void OnQtpForm();
    void OnFlashFlag(int id, UINT bit, const char* key);
    void OnMessageSwitch(int id);
    void OnCompileWithMake();
    void OnMakeVersionInfo();
    void OnDeviceChange();
    std::string BurnFileName(const std::string& base, const char* suffix) const;

    COzmiInfo* m_pOzmiInfo = nullptr;
    CIcInfo* m_pChipInfo = nullptr;
    CFlashCtrl* m_pFlashCtrl = nullptr;
    CMessageTable* m_pMessageTable = nullptr;
    std::string m_strOptionNumber = "0000";
    std::string m_strDevice;
    int m_nCompileWithMake = 0;
};
