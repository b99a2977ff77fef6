// DlgShowMessage: the companion's result window, a read-only text and OK. It keeps itself on top of
// other windows (checked every 300 ms). Headless, the text also goes to the standard output.
#pragma once
#include <string>

#include "platform/ui/Dialog.h"

class DlgShowMessage : public platform::ui::Dialog {
public:
    enum { IDD = 130, IDC_TEXT = 1005, kTopmostTimer = 1 };

    DlgShowMessage();

    std::string m_strMessage;  // set by the caller; line ends as "\r\n"

protected:
    bool OnInitDialog() override;
    void OnTimer(unsigned id) override;
    void DoDataExchange(platform::ui::DataExchange& dx) override;

private:
    std::string m_strText;
};
