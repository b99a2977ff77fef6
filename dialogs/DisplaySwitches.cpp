/*
 * Keeps two note switches and the LCD view switch in step between their in-memory globals and the
 * project option file. Note switches are written as soon as they change; the LCD view switch is
 * read from, or seeded into, a given option file.
 */
#include "dialogs/DisplaySwitches.h"

#include <cstdlib>

#include "chipdb/ChipSession.h"
#include "common/IniFile.h"
#include "core/session/COzmiInfo.h"
#include "core/session/ProjectOptionFile.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/LcdLink.h"
#include "platform/Path.h"
#include "platform/TextFile.h"

namespace {

constexpr int kValueBuffer = 256;

}  // namespace

void StoreNoteSwitch(int kind, bool checked)
{
    const char* key = nullptr;
    // The box reads "do not show", so checked means off. For example, kind 0 checked stores 0 in
    // m_bIceMess and writes "0" to ICE_MESS.
    bool bOn = !checked;
    if (kind == 0) {
        g_OzmiInfo.m_bIceMess = bOn ? 1 : 0;
        key = kKeyIceMess;
    } else if (kind == 1) {
        bShowApMessage = bOn ? 1 : 0;
        key = kKeyApMess;
    } else {
        // Unknown kinds change nothing and write nothing.
        return;
    }
    // A failed write keeps the in-memory change and tells the user it holds for this session only.
    if (!WriteProjectSwitch(kSectionDataState, key, bOn))
        ShowSettingNotSaved(g_OzmiInfo, ProjectOptionFilePath());
}

int ReadLcdViewSetting(const std::string& strOptionFile)
{
    {
        // The file must exist and open for reading before any value is read; the probe goes out of
        // scope at the end of this block, before the INI calls.
        platform::TextFile probe;
        if (strOptionFile.empty() || !platform::FileExists(platform::ToNativePath(strOptionFile)) ||
            !probe.Open(platform::ToNativePath(strOptionFile), "r"))
            return -1;
    }
    char value[kValueBuffer] = {};
    GetIniValue(strOptionFile.c_str(), kSectionLcdState, kKeyLcdView, value, kValueBuffer);
    if (value[0] == '\0') {
        // An empty LCD_VIEW is seeded from the current bLcdView, so the file holds a value
        // afterwards.
        SetIniValue(strOptionFile.c_str(), kSectionLcdState, kKeyLcdView, bLcdView ? "1" : "0");
    } else {
        char* end = nullptr;
        const long n = std::strtol(value, &end, 10);
        // With no digits, strtol leaves end at value. So "abc" turns the view off, "0" turns it
        // off, and "2" turns it on.
        bLcdView = end != value && n != 0 ? 1 : 0;
    }
    char ap[kValueBuffer] = {};
    GetIniValue(strOptionFile.c_str(), kSectionDataState, kKeyApMess, ap, kValueBuffer);
    // Only the first character counts: "10" turns AP notes on, while "0" or "yes" turns them off.
    if (ap[0] != '\0')
        bShowApMessage = ap[0] == '1' ? 1 : 0;
    return 0;
}
