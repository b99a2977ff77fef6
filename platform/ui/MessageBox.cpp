/*
 * Shows a message box and returns the ID of the button pressed. The system's box answers first;
 * failing that, a box step at the front of the script; failing both, the default button picked by
 * the MB_DEFBUTTON bits. Every box, however it is answered, becomes one journal line with caption,
 * text, buttons, icon and answer.
 */
#include "platform/ui/MessageBox.h"
#include "platform/ServiceObject.h"

#include <algorithm>
#include <iterator>
#include <mutex>

#include "platform/ui/SystemMessageBox.h"
#include "platform/ui/UiScript.h"

namespace platform::ui {
namespace {

std::mutex g_TitleMutex;
std::string g_AppTitle HX_SERVICE_OBJECT = "Halvorin";

std::string& AppTitle() { return g_AppTitle; }

// The buttons of each box kind, left to right; a kind the stand-in does not know shows OK.
struct BoxButtons {
    int ids[3];
    int count;
};

BoxButtons ButtonsOf(unsigned type)
{
    static const BoxButtons kinds[] = {
        {{IDOK}, 1},        {{IDOK, IDCANCEL}, 2},   {{IDABORT, IDRETRY, IDIGNORE}, 3}, {{IDYES, IDNO, IDCANCEL}, 3},
        {{IDYES, IDNO}, 2}, {{IDRETRY, IDCANCEL}, 2}};
    // The low four bits pick the kind: MB_YESNO (4) gives {yes, no}, and kinds 6 to 15 fall back
    // to OK alone.
    const unsigned kind = type & 0xF;
    return kind < std::size(kinds) ? kinds[kind] : kinds[0];
}

int DefaultAnswer(unsigned type)
{
    const BoxButtons buttons = ButtonsOf(type);
    // Bits 8 to 11 index the button. MB_YESNO|MB_DEFBUTTON2 (0x104) gives index 1, IDNO;
    // MB_DEFBUTTON3 on a two-button box is out of range and takes the first.
    const int def = static_cast<int>((type >> 8) & 0xF);
    return buttons.ids[def < buttons.count ? def : 0];
}

bool HasButton(unsigned type, int answer)
{
    const BoxButtons buttons = ButtonsOf(type);
    return std::find(buttons.ids, buttons.ids + buttons.count, answer) != buttons.ids + buttons.count;
}

const char* ButtonName(int id)
{
    static const char* const names[] = {"ok", "cancel", "abort", "retry", "ignore", "yes", "no"};
    // IDOK through IDNO are 1 to 7, in the same order as names.
    return id >= IDOK && id <= IDNO ? names[id - IDOK] : "?";
}

// "[yes no cancel] question": the buttons, then the icon when the box has one.
std::string Looks(unsigned type)
{
    const BoxButtons buttons = ButtonsOf(type);
    std::string out = "[";
    for (int k = 0; k < buttons.count; ++k)
        (out += k ? " " : "") += ButtonName(buttons.ids[k]);
    out += "]";
    static const char* const icons[] = {"", " error", " question", " warning", " information"};
    // Bits 4 to 7 pick the icon, so MB_YESNOCANCEL|MB_ICONQUESTION (0x23) reads "[yes no cancel]
    // question".
    const unsigned icon = (type >> 4) & 0xF;
    return out + (icon < std::size(icons) ? icons[icon] : "");
}

}  // namespace

int MessageBox(HWND hParent, const std::string& text, const std::string& caption, unsigned type)
{
    const std::string box = JournalQuoted(caption) + " " + JournalQuoted(text) + " " + Looks(type);
    int answer = DefaultAnswer(type);
    ScriptStep step;
    if (detail::SystemMessageBox(hParent, text, caption, type, answer)) {
        // The user answered the system's box.
    } else if (TakeBoxStep(step)) {
        // A step naming a button this box lacks fails the script, which clears the remaining
        // steps, and the default answer stands. A non-box step at the front stays queued for a
        // dialog.
        if (HasButton(type, step.nValue))
            answer = step.nValue;
        else
            FailScript(step, "the box " + box + " has no button " + std::to_string(step.nValue));
    }
    JournalLine("box " + box + " -> " + std::to_string(answer));
    return answer;
}

int AfxMessageBox(const std::string& text, unsigned type)
{
    std::string title;
    {
        // The title is copied under the lock, and the lock is released before the box opens, so a
        // SetApplicationTitle on another thread waits only for the copy.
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
