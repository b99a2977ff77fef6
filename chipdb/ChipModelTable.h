// The chip-model table: the models of each ID family that the chip notes read the description files
// of. A row with its flag set is named by its replacement name, and only such rows count while the
// chip data's customisation is on. Rows without a name are unused.
#pragma once
#include "platform/WinTypes.h"

struct ChipModelRow {
    DWORD dwChipId;
    char szModel[15];
    char szReplace[15];
    BYTE bFlag;
    BYTE bSpare;
};
static_assert(sizeof(ChipModelRow) == 36);

constexpr int kChipModelRows = 32;

// The built-in table of kChipModelRows rows.
const ChipModelRow* GetChipModelTable();
