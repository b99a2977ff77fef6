// What the driver asks of the system: its default language, the temporary folder, the user's own
// state folder and the current folder.
//
// GetSystemDefaultLangID(): a Windows language identifier: on Windows the user's interface language,
// elsewhere derived from the locale (LC_ALL, then LC_MESSAGES, then LANG): zh_TW 1028, zh_CN 2052,
// zh_HK 3076, zh_SG 4100, zh_MO 5124, English and everything else 1033. Overrides, strongest first:
// SetLanguageOverride() in a test, then the environment variable HALVORIN_LANGID (decimal or 0x hex;
// for tests that run the driver in another process).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

std::uint16_t GetSystemDefaultLangID();
std::uint16_t LanguageIdFromLocale(std::string_view locale);
// 0 removes the override.
void SetLanguageOverride(std::uint16_t langId);
// The system's answer alone, without the overrides.
std::uint16_t SystemLanguageId();

// $TMPDIR, else "/tmp"; always with a trailing '/'. On Windows the system's temporary folder
// (GetTempPath), with its trailing '\\'.
std::string GetTempFolder();
// The user's own folder for the driver's state ($XDG_STATE_HOME/halvorin when that is an absolute
// path, else ~/.local/state/halvorin; on Windows %LOCALAPPDATA%\\Halvorin), created private to the
// user when missing, with the parents it lacks; "" when it cannot be made or is not the user's own.
std::string GetUserStateFolder();
std::string GetCurrentFolder();
// An environment variable's value as UTF-8 (on Windows read wide); false when it is not set.
bool GetEnvironmentText(const char* name, std::string& value);

std::uint32_t CurrentProcessId();
// True when a network interface other than the loopback is up.
bool HasNetworkConnection();

}  // namespace platform
