// File names that come from chip data (FILE_ID, ForceChip names, chip-list names, the custom burn-file
// name, the firmware file) are used only when they are plain names: no folder part, no "..".
#pragma once
#include "platform/WinTypes.h"

#include <string>

BOOL IsPlainChipName(const std::string& strName);
// The chip description file of a chip: <driver folder>/lib/Option/<chip>.ozd.
std::string ChipDescriptionPath(const std::string& strDriverFolder, const std::string& strChip);
