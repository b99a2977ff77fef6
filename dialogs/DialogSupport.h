// What every option dialog of the driver shares: the way to the central object (through the owner
// chain: the settings dialog holds it; a dialog opened outside it uses the driver's one), texts by
// message key, the driver's resources, and the single-key writes of the project option file.
#pragma once
#include <string>

#include "core/session/COzmiInfo.h"
#include "platform/ui/Dialog.h"

// The central object a dialog works on: the settings dialog's, found through the owners, or g_OzmiInfo.
COzmiInfo& OzmiInfoOf(const platform::ui::Dialog& dlg);

// The message-table text of a key, or `fallback` when the table has no such key.
std::string DialogText(const COzmiInfo& ozmi, const char* key, const std::string& fallback);
// A control's caption from a key; a missing key leaves the caption the template gave.
void SetCaptionByKey(platform::ui::Dialog& dlg, int id, const COzmiInfo& ozmi, const char* key);
// The same with the key's text used as a format with one text argument (the fixed format is used when
// the key is missing or its conversions do not fit).
void SetCaptionByFormatKey(platform::ui::Dialog& dlg, int id, const COzmiInfo& ozmi, const char* key,
                           const char* fixedFormat, const std::string& argument);

// The module the dialogs' resources come from: hResInstance, or the driver library itself while the
// IDE has not handed its instance handle over.
HINSTANCE DriverResourceHandle();

// Writes one switch of the project option file ("1" or "0"), making the file first when it is
// missing; FALSE when there is no project or the file cannot be written (the switch then changes in
// memory only).
BOOL WriteProjectSwitch(const char* section, const char* key, bool on);
// Tells the user that a setting did not reach the file `path` and holds for this session only; nothing
// when there is no file to save to (`path` empty).
void ShowSettingNotSaved(const COzmiInfo& ozmi, const std::string& path);
