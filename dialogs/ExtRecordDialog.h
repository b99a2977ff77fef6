// CExtRecordDialog: a modeless dialog that lives by a dialog record of the IDE's extension kind
// (ExtMenuDialog). It opens at the record's saved place (centred while none is saved), tells the IDE
// while it is the active dialog (so the IDE routes its keys to it), and on WM_CLOSE or Cancel keeps its
// place in the record, lets go of the record's window and ends.
#pragma once
#include "common/HostRecords.h"
#include "platform/ui/Dialog.h"

// WM_ACTIVATE of a modeless driver dialog: the IDE's current-modeless-dialog variable follows it.
void NoteHostActiveDialog(WPARAM wParam, HWND hWnd);

class CExtRecordDialog : public platform::ui::Dialog {
public:
    CExtRecordDialog(platform::ui::DialogTemplate tmpl, ExtMenuDialog& record);

    LRESULT WindowProc(std::uint32_t msg, WPARAM wParam, LPARAM lParam) override;

protected:
    bool OnInitDialog() override;
    void OnCancel() override { Dismiss(); }
    void Dismiss();

    ExtMenuDialog& m_Record;
};
