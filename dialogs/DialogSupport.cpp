/*
 * Shared helpers for the option dialogs. They find the central object by walking the owner chain,
 * fetch message-table texts by key with a fallback, set control captions from keys, and write
 * single switches to the project option file.
 */
#include "dialogs/DialogSupport.h"

#include "core/session/COzmiInfo.h"
#include "core/session/ProjectOptionFile.h"
#include "dialogs/DlgSetting.h"
#include "platform/Format.h"
#include "platform/ui/MessageBox.h"

COzmiInfo& OzmiInfoOf(const platform::ui::Dialog& dlg)
{
    // Walks from the dialog up through its owners. The first CDlgSetting that holds a central
    // object wins; a chain with none falls back to g_OzmiInfo.
    for (const platform::ui::Dialog* p = &dlg; p; p = p->GetOwnerDialog())
        if (const auto* setting = dynamic_cast<const CDlgSetting*>(p); setting && setting->m_pOzmiInfo)
            return *setting->m_pOzmiInfo;
    return g_OzmiInfo;
}

std::string DialogText(const COzmiInfo& ozmi, const char* key, const std::string& fallback)
{
    std::string text;
    // A key the table lacks yields the fallback; a key found with empty text yields the empty
    // text.
    return ozmi.GetText(key, text) ? text : fallback;
}

void SetCaptionByKey(platform::ui::Dialog& dlg, int id, const COzmiInfo& ozmi, const char* key)
{
    std::string text;
    if (ozmi.GetText(key, text))
        dlg.SetDlgItemText(id, text);
}

void SetCaptionByFormatKey(platform::ui::Dialog& dlg, int id, const COzmiInfo& ozmi, const char* key,
                           const char* fixedFormat, const std::string& argument)
{
    std::string text;
    if (ozmi.GetText(key, text))
        dlg.SetDlgItemText(id, platform::FormatChecked(text, fixedFormat, argument));
}

HINSTANCE DriverResourceHandle() { return g_OzmiInfo.GetDialogResources(); }

BOOL WriteProjectSwitch(const char* section, const char* key, bool on)
{
    // Switches are stored as the text "1" or "0".
    return WriteProjectOption(section, key, on ? "1" : "0");
}

void ShowSettingNotSaved(const COzmiInfo& ozmi, const std::string& path)
{
    // An empty path means there is no file to save to, so no box is shown.
    if (path.empty())
        return;
    platform::ui::AfxMessageBox(ozmi.SettingNotSavedText(path), MB_OK | MB_ICONERROR);
}
