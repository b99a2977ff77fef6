// CDlgMessageDontShow: a message with a "Do not show next time" box (template 15126); OK hands the
// choice number and the box to StoreNoteSwitch. Nothing in the driver opens it; the live note dialog
// on the same template is ShowNoteDialog (NoteDialog.h).
#pragma once
#include <string>

#include "platform/ui/Dialog.h"

class CDlgMessageDontShow : public platform::ui::Dialog {
public:
    CDlgMessageDontShow();

    std::string m_strTitle;
    std::string m_strMessage;
    int m_nChoice = 0;

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notify) override;
    void OnOK() override;
};
