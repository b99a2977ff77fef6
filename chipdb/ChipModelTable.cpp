#include "chipdb/ChipModelTable.h"

namespace {

// The OZ51F family of the project's own chip data; the third model ships under another name.
const ChipModelRow kRows[kChipModelRows] = {
    {0x7A1020, "OZ51F20", "", 0, 0},
    {0x7A1040, "OZ51F40", "", 0, 0},
    {0x7A1060, "HX51F60", "OZ51F60", 1, 0},
};

}  // namespace

const ChipModelRow* GetChipModelTable() { return kRows; }
