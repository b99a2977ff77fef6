// CDlgPageUpdate: the settings page that shows the driver version and the ICE board's firmware version
// (read again each time the page is shown or hidden) and updates the board's firmware from the file
// the chip-information XML names (Setting FirmwareFile, in the driver folder).
#pragma once
#include <string>

#include "platform/ui/Dialog.h"

class COzmiInfo;
class CMessageTable;

inline constexpr int IDD_PAGE_UPDATE = 5114;
inline constexpr int IDC_UPDATE_VERSION_TITLE = 5081;
inline constexpr int IDC_UPDATE_DRIVER_VERSION = 5080;
inline constexpr int IDC_UPDATE_FW_TITLE = 5082;
inline constexpr int IDC_UPDATE_FW_VERSION = 5032;
inline constexpr int IDC_UPDATE_BUTTON = 5051;

class CDlgPageUpdate : public platform::ui::Dialog {
public:
    CDlgPageUpdate();
    // The firmware file the button uses: "" when the chip data name no plain file name.
    std::string FirmwarePath() const;

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notify) override;
    void OnShowWindow(bool show) override;
    void DoDataExchange(platform::ui::DataExchange& dx) override;

private:
    void OnUpdate();

    COzmiInfo* m_pOzmiInfo = nullptr;
    CMessageTable* m_pMessageTable = nullptr;
    std::string m_strDriverVersion;
    std::string m_strFirmwareVersion;
};
