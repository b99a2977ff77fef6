// CDeviceSpecified: an older choice of the debug device among four ("Device 1" to "Device 4"). Nothing
// in the driver opens it; the device choice in use is the ICE link's "Select Debug Device" dialog.
#pragma once
#include "platform/ui/Dialog.h"

class COZ4710ICE_Control;

inline constexpr int IDD_DEVICE_SPECIFIED = 5118;
inline constexpr int IDC_DEVICE_1 = 5120;
inline constexpr int IDC_DEVICE_4 = 5123;

class CDeviceSpecified : public platform::ui::Dialog {
public:
    CDeviceSpecified();

    // Keeps the ICE object and the value when there is an ICE object.
    void Setup(COZ4710ICE_Control* pICE, int nValue);
    // The device chosen, 1 to 4; 0 until a radio is clicked.
    int Selection() const { return m_nSelect; }

protected:
    bool OnCommand(int id, int notify) override;

private:
    COZ4710ICE_Control* m_pICE = nullptr;
    int m_nValue = 0;
    int m_nSelect = 0;
};
