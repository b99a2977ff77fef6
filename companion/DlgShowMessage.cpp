/*
 * Builds the result window's layout in code. As the dialog opens it fills the read-only edit,
 * starts the topmost timer and copies the text to standard output.
 */
#include "companion/DlgShowMessage.h"

#include <cstdio>

#include "platform/CodePage.h"

using namespace platform::ui;

namespace {

DialogTemplate ShowMessageTemplate()
{
    DialogTemplate t{DlgShowMessage::IDD, "CallMivoDll", 271, 261, "System", 10, {}};
    ControlTemplate text{DlgShowMessage::IDC_TEXT, ControlType::Edit, ""};
    text.x = 7;
    text.y = 4;
    text.cx = 257;
    text.cy = 234;
    text.dwStyle = ES_READONLY | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL;
    ControlTemplate ok{IDOK, ControlType::DefPushButton, "OK"};
    ok.x = 214;
    ok.y = 240;
    ok.cx = 50;
    ok.cy = 14;
    t.controls = {text, ok};
    return t;
}

}  // namespace

DlgShowMessage::DlgShowMessage() : Dialog(ShowMessageTemplate()) { }

bool DlgShowMessage::OnInitDialog()
{
    m_strText = m_strMessage;
    SetTimer(kTopmostTimer, 300);
    UpdateData(false);
    // The '\r' of each "\r\n" is dropped for standard output, so "a\r\nb" is written as "a\nb".
    std::string plain;
    for (char c : m_strMessage)
        if (c != '\r')
            plain += c;
    platform::WriteConsoleText(stdout, plain + "\n");
    std::fflush(stdout);
    return true;
}

void DlgShowMessage::OnTimer(unsigned id)
{
    // The window is raised only when it has lost its topmost state.
    if (id == kTopmostTimer && !IsTopmost())
        SetTopmost(true);
}

void DlgShowMessage::DoDataExchange(DataExchange& dx) { dx.Text(IDC_TEXT, m_strText); }
