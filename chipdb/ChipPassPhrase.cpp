/*
 * Reads the driver's pass phrase from its ini file and falls back to the built-in default.
 */
#include "chipdb/ChipPassPhrase.h"

#include "common/IniFile.h"
#include "platform/Path.h"

const char kChipPassPhraseDefault[] = "HvOz8051";

std::string GetChipPassPhrase(const std::string& strDriverFolder, const std::string& strDriverName)
{
    // An empty folder or an empty driver name skips the ini file.
    if (!strDriverFolder.empty() && !strDriverName.empty()) {
        const std::string strIni = platform::JoinPath(strDriverFolder, strDriverName + ".ini");
        std::string strPhrase;
        // A key that is present but empty also falls back to the default.
        if (GetIniValue(strIni.c_str(), "ChipData", "PassPhrase", strPhrase) && !strPhrase.empty())
            return strPhrase;
    }
    return kChipPassPhraseDefault;
}
