#include "companion/DlgShowMessage.h"

#include <cstdio>

using namespace platform::ui;

DlgShowMessage::DlgShowMessage()
    : Dialog(DialogTemplate{IDD,
                            "",
                            271,
                            261,
                            "System",
                            10,
                            {{IDC_TEXT, ControlType::Edit, ""}, {IDOK, ControlType::DefPushButton, "OK"}}})
{
}

bool DlgShowMessage::OnInitDialog()
{
    m_strText = m_strMessage;
    SetTimer(kTopmostTimer, 300);
    UpdateData(false);
    std::string plain;
    for (char c : m_strMessage)
        if (c != '\r')
            plain += c;
    std::printf("%s\n", plain.c_str());
    std::fflush(stdout);
    return true;
}

void DlgShowMessage::OnTimer(unsigned id)
{
    if (id == kTopmostTimer && !IsTopmost())
        SetTopmost(true);
}

void DlgShowMessage::DoDataExchange(DataExchange& dx) { dx.Text(IDC_TEXT, m_strText); }
