// CDlgTargetSetup: the dialog the IDE opens for the target's settings (DllHx3Cap 1). It edits the
// three values of the driver option string in place: the port (-S), the baud rate (-B) and the option
// bits (-O), of which the user changes the cache bits. OK also writes the keys of the cache boxes the
// user clicked into the project option file (nothing reads them back). Cancel puts the three values
// back as they were when the dialog opened and writes nothing.
#pragma once
#include "common/HostLink.h"
#include "platform/ui/Dialog.h"

inline constexpr int IDD_TARGET_SETUP = 5100;
inline constexpr int IDC_SETUP_PORT = 1009;
inline constexpr int IDC_SETUP_BAUD = 1010;
inline constexpr int IDC_SETUP_CACHE_CODE = 11012;
inline constexpr int IDC_SETUP_CACHE_MEMORY = 1013;
inline constexpr int IDC_SETUP_CACHE_SFR = 1014;

inline constexpr UINT kBaudRates[] = {300,   600,   1200,  2400,  4800,  9600,  10473, 11520, 12800,
                                      14400, 16457, 19200, 23040, 28800, 38400, 57600, 115200};

class CDlgTargetSetup : public platform::ui::Dialog {
public:
    explicit CDlgTargetSetup(HostOptionValues& values);

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notify) override;
    void OnOK() override;
    void OnCancel() override;

private:
    void OnCacheClick(int id, UINT bit);

    HostOptionValues& m_Values;
    HostOptionValues m_Opened{};
    UINT m_dwClicked = 0;  // the cache bits whose boxes the user clicked
};
