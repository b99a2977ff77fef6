/*
 * Checks chip names and builds description-file paths.
 */
#include "chipdb/ChipPaths.h"

#include "platform/Path.h"

BOOL IsPlainChipName(const std::string& strName)
{
    // Empty names and names containing ".." are refused.
    if (strName.empty() || strName.find("..") != std::string::npos)
        return FALSE;
    for (unsigned char c : strName) {
        // Control bytes and folder or drive separators are refused.
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':')
            return FALSE;
    }
    return TRUE;
}

std::string ChipDescriptionPath(const std::string& strDriverFolder, const std::string& strChip)
{
    return platform::JoinPath(strDriverFolder, "lib/Option/" + strChip + ".ozd");
}
