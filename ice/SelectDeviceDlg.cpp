/*
 * Builds the "Select Debug Device" dialog in code and runs its choice. The template has one radio
 * button per choice, with OK below them. Opening the dialog enables only the free boards. A click
 * records the board's index as the selection and sends the chip's ICE type to the handle at that
 * index of g_hDevList.
 */
#include "ice/SelectDeviceDlg.h"

#include <string>

namespace {

platform::ui::DialogTemplate SelectDeviceTemplate()
{
    platform::ui::DialogTemplate t;
    t.nId = IDD_SELECT_DEVICE;
    t.strTitle = "Select Debug Device";
    t.cx = 121;
    t.cy = 93;
    t.strFont = "Arial";
    t.nFontSize = 10;
    for (int i = 0; i < ICE_CHOICE_DEVICES; ++i) {
        platform::ui::ControlTemplate c;
        c.nId = IDC_DEVICE_1 + i;
        c.type = platform::ui::ControlType::RadioButton;
        c.strText = "Device " + std::to_string(i + 1);
        // Only the first button starts a group, so all the radio buttons form one group.
        c.bGroup = i == 0;
        // The four choices stacked, OK centred below them.
        c.x = 20;
        c.y = 8 + 15 * i;
        c.cx = 80;
        c.cy = 12;
        t.controls.push_back(c);
    }
    platform::ui::ControlTemplate ok{IDOK, platform::ui::ControlType::DefPushButton, "OK"};
    ok.x = 35;
    ok.y = 70;
    ok.cx = 50;
    ok.cy = 15;
    t.controls.push_back(ok);
    return t;
}

}  // namespace

CSelectDeviceDlg::CSelectDeviceDlg(COZ4710ICE_Control& ice) : Dialog(SelectDeviceTemplate()), m_Ice(ice) { }

bool CSelectDeviceDlg::OnInitDialog()
{
    bool bAnyFree = false;
    for (int i = 0; i < ICE_CHOICE_DEVICES; ++i) {
        const bool bFree = m_Ice.GetDeviceAvailability(i) == ICE_DEVICE_FREE;
        EnableWindow(IDC_DEVICE_1 + i, bFree);
        bAnyFree = bAnyFree || bFree;
    }
    // OK is enabled only when no board is free, so the dialog can still be left, with the
    // selection at ICE_NO_SELECTION.
    EnableWindow(IDOK, !bAnyFree);
    // Each opening starts with no selection.
    m_wSelection = ICE_NO_SELECTION;
    CenterWindow();
    SetTopmost(true);
    return true;
}

bool CSelectDeviceDlg::OnCommand(int id, int notify)
{
    // Only click notifications from the radio range are handled here; every other command goes to
    // the base dialog.
    if (id >= IDC_DEVICE_1 && id < IDC_DEVICE_1 + ICE_CHOICE_DEVICES && notify == BN_CLICKED) {
        const int i = id - IDC_DEVICE_1;
        EnableWindow(IDOK, true);
        // The index is zero-based: a click on id 5122 gives selection 2 and uses g_hDevList[2].
        m_wSelection = static_cast<WORD>(i);
        CheckRadioButton(IDC_DEVICE_1, IDC_DEVICE_1 + ICE_CHOICE_DEVICES - 1, id);
        // The type is sent on every click, so clicking twice sends it twice.
        m_Ice.SendChipIceType(g_hDevList[i]);
        return true;
    }
    return Dialog::OnCommand(id, notify);
}
