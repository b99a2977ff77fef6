#include "platform/ui/MessageBox.h"
#include "platform/ServiceObject.h"

#include <mutex>

#include "platform/ui/SystemMessageBox.h"
#include "platform/ui/UiScript.h"

namespace platform::ui {
namespace {

std::mutex g_TitleMutex;
std::string g_AppTitle HX_SERVICE_OBJECT = "Halvorin";

std::string& AppTitle() { return g_AppTitle; }

int DefaultAnswer(unsigned type)
{
    static const int buttons[][3] = {{IDOK, IDOK, IDOK},           {IDOK, IDCANCEL, IDCANCEL},
                                     {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL},
                                     {IDYES, IDNO, IDNO},          {IDRETRY, IDCANCEL, IDCANCEL}};
    const unsigned kind = type & 0xF;
    const unsigned def = (type >> 8) & 0xF;
    return kind < 6 ? buttons[kind][def < 3 ? def : 0] : IDOK;
}

std::string Quoted(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '"' || c == '\\')
            (out += '\\') += c;
        else
            out += c;
    }
    return out + "\"";
}

}  // namespace

int MessageBox(HWND hParent, const std::string& text, const std::string& caption, unsigned type)
{
    int answer = 0;
    if (!detail::SystemMessageBox(hParent, text, caption, type, answer) && !TakeBoxAnswer(answer))
        answer = DefaultAnswer(type);
    JournalLine("box " + Quoted(caption) + " " + Quoted(text) + " -> " + std::to_string(answer));
    return answer;
}

int AfxMessageBox(const std::string& text, unsigned type)
{
    std::string title;
    {
        std::lock_guard<std::mutex> lock(g_TitleMutex);
        title = AppTitle();
    }
    return MessageBox(nullptr, text, title, type);
}

void MessageBeep(unsigned type) { JournalLine("beep " + std::to_string(type)); }

void SetApplicationTitle(const std::string& title)
{
    std::lock_guard<std::mutex> lock(g_TitleMutex);
    AppTitle() = title;
}

}  // namespace platform::ui
