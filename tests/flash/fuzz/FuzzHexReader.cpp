// Fuzz target of the HEX reader: any bytes as a HEX file, read into a 64 KB image with the limits of a
// page-locked chip. Built as a libFuzzer program with clang; with any compiler also as a replay
// program over the seed corpus, so the seeds run in every build.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "flash/HexReader.h"
#include "flash/HexRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static CHexReader* s_pReader = [] {
        auto* p = new CHexReader;
        p->AllocImage(0x10000);
        return p;
    }();
    HexReadRules rules;
    rules.unCodeEndAddr = 0x7FF0;
    rules.bLock12K = TRUE;
    rules.un12KErrStart = 0x3000;
    rules.un12KErrEnd = 0x30FF;
    const UINT limit = size > 0 && (data[0] & 1) ? 0x8000 : 0x10000;
    const int result = s_pReader->ReadHexText(text, limit, rules, "fuzz.hex");
    if (result == CHexReader::eHexOk) {
        // Every listed block lies inside the image and the blocks never point elsewhere; no address is
        // listed twice.
        CSafeVector<HexBlock>& blocks = s_pReader->GetBlocks();
        unsigned long long nCovered = 0;
        for (int i = 0; i < blocks.GetSize(); ++i) {
            const HexBlock b = blocks.GetAt(i);
            if (b.pData != s_pReader->GetImage() || b.nLength == 0 || b.nStart + b.nLength > 0x10000)
                __builtin_trap();
            nCovered += b.nLength;
        }
        if (nCovered != s_pReader->GetTotal())
            __builtin_trap();
    }
    HexRecord rec;
    ParseHexRecord(text.substr(0, text.find('\n')), rec);
    return 0;
}
