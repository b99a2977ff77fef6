// Fuzz target of the chip description reader: any bytes as a chip description file, loaded through both
// of its forms (the XML document and the bracket-key scanner), then the option operations that index by
// the values it read.
#include <string>
#include <vector>

#include "chipdb/ChipDescription.h"
#include "chipdb/ChipKeyFile.h"
#include "chipdb/IcInfo.h"
#include "fuzz/FuzzChipSession.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::InputFile("chip.ozd", fuzz::Bytes(data, size));
    fuzz::CFuzzSession session;
    CIcInfo chip;
    chip.AttachSession(&session);
    if (LoadChipDescription(chip, path)) {
        chip.LoadIceOptionBytes();
        chip.ApplyOptionNodeRules();
        std::string text;
        chip.GetAllOptionMenuTexts(text);
        for (int i = 0; i < chip.GetOptionMenuCount(); ++i)
            chip.GetOptionMenuText(i, text);
        BYTE value = 0;
        chip.GetIapRangeOption(value);
        chip.IsIapOptionBit7Set();
        chip.IsMovcLocked();
        chip.IsWdtEnabled(chip.SYSCFG);
        for (int a = 0; a < 0x100; ++a)
            chip.IsCantEditSfr(static_cast<BYTE>(a));
    }
    ApNoteItem note;
    ReadApNote(note, chip.m_Document);

    // The key forms with the scanner's short buffers.
    CChipKeyFile file;
    if (file.Open(path)) {
        char szText[64] = {};
        FindKeyString(&file, "[FILE_ID]", szText);
        std::vector<std::string> tokens;
        FindKeyLine(&file, "[IAP_SIZE]", tokens);
        std::string line;
        file.SeekKey("[", 2);
        while (file.NextValue(line, 3, TRUE, TRUE)) { }
    }
    return 0;
}
