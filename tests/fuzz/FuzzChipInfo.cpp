// Fuzz target of the chip-information XML readers: any bytes as the deciphered chip-information
// document, read for customisation, settings, the ICE-name change (on a copy of the chip-model table)
// and the chip list, then the ID rules and notes that index by what the list holds.
#include <algorithm>
#include <array>
#include <string>

#include "chipdb/ChipNotes.h"
#include "chipdb/IcInfo.h"
#include "chipdb/dormant/IceNameChange.h"
#include "fuzz/FuzzChipSession.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CXmlDocument doc;
    if (doc.LoadFromMemory(data, size) != 0)
        return 0;
    fuzz::CFuzzSession session;
    CIcInfo chip;
    chip.AttachSession(&session);
    chip.ReadCustomization(doc);
    chip.ReadSettings(doc);
    std::array<ChipModelRow, kChipModelRows> rows;
    std::copy_n(GetChipModelTable(), kChipModelRows, rows.begin());
    ReadIceNameChanges(session, doc, rows.data(), kChipModelRows);
    if (!chip.LoadChipList(doc))
        return 0;
    const BYTE ids[][3] = {{0x00, 0x00, 0x00}, {0x12, 0x34, 0x56}, {0xFF, 0xFF, 0xFF}};
    CChipNotes notes;
    notes.Bind(&session, &chip);
    for (const auto& id : ids) {
        const DWORD dwId = static_cast<DWORD>(id[0]) << 16 | id[1] << 8 | id[2];
        std::string matched, text;
        ChipListItem item;
        chip.CheckChipId("OZ51F20", id, FALSE, matched, item);
        chip.CheckChipId("OZ51F20", id, TRUE, matched, item);
        chip.GetIdSpecialMessage(dwId, FALSE, dwId, text);
        CSafeVector<ChipListItem> list;
        for (int kind = 0; kind < 3; ++kind)
            chip.FindChipByIdKind(dwId, list, kind);
        for (int kind = 0; kind < 6; ++kind)
            notes.GetNoteText(dwId, kind, text, true);
    }
    return 0;
}
