// The dialog "Select Debug Device": one radio button per board of the choice, enabled while the board
// is free; OK stays disabled until one is clicked. Clicking a board sends it the chip's ICE type.
// Leaving the dialog without a board chosen (close, Escape, or OK when nothing is free) leaves the
// selection at ICE_NO_SELECTION.
#pragma once
#include "ice/COZ4710ICE_Control.h"
#include "platform/ui/Dialog.h"

inline constexpr int IDD_SELECT_DEVICE = 5124;
inline constexpr int IDC_DEVICE_1 = 5120;  // 5120..5123: "Device 1".."Device 4"

class CSelectDeviceDlg : public platform::ui::Dialog {
public:
    explicit CSelectDeviceDlg(COZ4710ICE_Control& ice);
    WORD Selection() const { return m_wSelection; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notify) override;
    void OnOK() override { EndDialog(IDOK); }

private:
    COZ4710ICE_Control& m_Ice;
    WORD m_wSelection = ICE_NO_SELECTION;
};
