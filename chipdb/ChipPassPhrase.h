// The pass phrase of the chip-data decipher step is a setting. It is read from the driver's own ini
// file (the driver's name with ".ini" in the driver folder), section "ChipData", key "PassPhrase";
// without that file or key the built-in default below is used. The phrase is never logged or shown.
#pragma once
#include <string>

extern const char kChipPassPhraseDefault[];

// The pass phrase for the driver named strDriverName in strDriverFolder.
std::string GetChipPassPhrase(const std::string& strDriverFolder, const std::string& strDriverName);
