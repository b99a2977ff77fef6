// Fuzz target of the companion's text scanners: any bytes as its job file, and as a chip description
// file whose [FILE_ID] it reads.
#include <string>

#include "companion/JobFileScan.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::InputFile("CallMivoDll.xml", fuzz::Bytes(data, size));
    std::string values[6];
    ScanJobFileTags(path, values[0], values[1], values[2], values[3], values[4], values[5]);
    for (const std::string& value : values)
        if (value.size() > size)
            __builtin_trap();
    std::string name;
    if (!ReadFileIdName(path, name) || name.size() > 63)
        __builtin_trap();
    return 0;
}
