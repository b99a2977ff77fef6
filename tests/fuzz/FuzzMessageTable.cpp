// Fuzz target of the message-text file reader: any bytes as the file, then its texts by key in every
// language.
#include <string>

#include "common/MessageTable.h"
#include "fuzz/FuzzInput.h"
#include "platform/SystemInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CMessageTable table;
    if (!table.LoadMessageTable(fuzz::InputFile("Halvorin.ozt", fuzz::Bytes(data, size))))
        return 0;
    static const char* const kKeys[] = {"IDMismatch", "Key", "a", ""};
    for (int lang : {1028, 2052, 1033}) {
        platform::SetLanguageOverride(lang);
        table.PickSystemLanguage();
        for (const char* key : kKeys) {
            std::string text;
            table.GetMessageText(key, text);
            table.GetEntry(key);
        }
    }
    return 0;
}
