// What the driver asks of the system: its default language, the temporary folder, the user's own
// state folder and the current folder.
//
// GetSystemDefaultLangID(): a Windows language identifier derived from the locale (LC_ALL, then
// LC_MESSAGES, then LANG): zh_TW 1028, zh_CN 2052, zh_HK 3076, zh_SG 4100, zh_MO 5124, English and
// everything else 1033. Overrides, strongest first: SetLanguageOverride() in a test, then the
// environment variable HALVORIN_LANGID (decimal or 0x hex; for tests that run the driver in another
// process).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

std::uint16_t GetSystemDefaultLangID();
std::uint16_t LanguageIdFromLocale(std::string_view locale);
// 0 removes the override.
void SetLanguageOverride(std::uint16_t langId);

// $TMPDIR, else "/tmp"; always with a trailing '/'.
std::string GetTempFolder();
// The user's own folder for the driver's state ($XDG_STATE_HOME/halvorin, else
// ~/.local/state/halvorin), created 0700 when missing; "" when it cannot be made.
std::string GetUserStateFolder();
std::string GetCurrentFolder();

}  // namespace platform
