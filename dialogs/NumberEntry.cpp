/*
 * Moves numbers between dialog edits and values. The Show functions write the formatted value. The
 * Take functions read the edit and refuse bad input with a beep and an error box; on refusal they
 * write the previous value back and return FALSE, leaving the value unchanged.
 */
#include "dialogs/NumberEntry.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "dialogs/HexText.h"
#include "platform/Format.h"

using namespace platform::ui;

namespace {

constexpr std::size_t kMaxEntry = 100;

struct HexEntryKind {
    const char* pszFormat;
    DWORD dwMax;
};

HexEntryKind KindOf(HexEntry kind)
{
    switch (kind) {
    // Byte and Word map to their own format and upper limit; Bits24, like any other kind, takes
    // the default.
    case HexEntry::Byte: return {"0x%02X", 0xFF};
    case HexEntry::Word: return {"0x%04X", 0xFFFF};
    default: return {"0x%06X", 0xFFFFFF};
    }
}

std::string EntryText(const Dialog& dlg, int id)
{
    std::string text = dlg.GetDlgItemText(id);
    if (text.size() > kMaxEntry)
        text.resize(kMaxEntry);
    return text;
}

void Refuse(const char* pszText, const char* pszCaption)
{
    platform::ui::MessageBeep(MB_ICONWARNING);
    MessageBox(nullptr, pszText, pszCaption, MB_OK | MB_ICONERROR);
}

}  // namespace

void ShowHexEntry(Dialog& dlg, int id, HexEntry kind, DWORD value)
{
    dlg.SetDlgItemText(id, platform::Format(KindOf(kind).pszFormat, static_cast<unsigned>(value)));
}

BOOL TakeHexEntry(Dialog& dlg, int id, HexEntry kind, DWORD& value)
{
    DWORD entered = 0;
    // The text is parsed against the full 32-bit range first and only then limited by kind. A Byte
    // entry of 0x1FF parses as 511, exceeds 0xFF and gets the out-of-range box.
    if (!ParseHexNumber(EntryText(dlg, id), 0xFFFFFFFF, entered))
        Refuse("You have entered an invalid number!\nThe previous value will be restored.\nExamples: 0x12\n",
               "Invalid number");
    else if (entered > KindOf(kind).dwMax)
        Refuse("You have entered a number that is out of range!\n", "Out of range");
    else {
        value = entered;
        return TRUE;
    }
    ShowHexEntry(dlg, id, kind, value);
    return FALSE;
}

void ShowFloatEntry(Dialog& dlg, int id, double value) { dlg.SetDlgItemText(id, platform::Format("%1.4f", value)); }

BOOL TakeFloatEntry(Dialog& dlg, int id, double& value)
{
    const std::string text = EntryText(dlg, id);
    errno = 0;
    char* end = nullptr;
    const double entered = std::strtod(text.c_str(), &end);
    // Trailing blanks and tabs are allowed. Anything else after the number, as in "1.5x", rejects
    // it, as do an empty text, a range error, and inf or nan.
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    if (end == text.c_str() || *end != '\0' || errno != 0 || !std::isfinite(entered)) {
        Refuse("You have entered an invalid float number!\nThe previous value will be restored.\nExample: 1.234\n",
               "Invalid float number");
        ShowFloatEntry(dlg, id, value);
        return FALSE;
    }
    value = entered;
    return TRUE;
}
