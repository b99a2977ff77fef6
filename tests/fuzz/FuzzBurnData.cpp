// Fuzz target of the two burn-file readers: any bytes as a burn file, read back by the QTP form
// generator's reader and by the burn-file maker's reader (for a flash size taken from the first byte).
#include <string>

#include "chipdb/IcInfo.h"
#include "flash/BurnFileMaker.h"
#include "fuzz/FuzzInput.h"
#include "qtp/QtpBurnData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::InputFile("burn.ozmi", fuzz::Bytes(data, size));
    ReadBurnFileData(path);
    if (g_QtpBurnData.size() > size)
        __builtin_trap();

    CIcInfo chip;
    chip.unFlashSize = size > 0 ? data[0] * 0x10u + (data[0] & 0x0Fu) : 0;
    CBurnFileMaker maker;
    maker.m_pChipInfo = &chip;
    if (maker.ReadBurnData(path.c_str()) && maker.m_BurnData.size() != chip.unFlashSize + 32)
        __builtin_trap();
    return 0;
}
