// Fuzz target of the firmware image reader: any bytes as a firmware file. A refused file must leave the
// image loaded before it untouched.
#include <cstring>
#include <string>

#include "fuzz/FuzzInput.h"
#include "ice/FirmwareImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::InputFile("firmware.hex", fuzz::Bytes(data, size));
    CFirmwareImage image;
    BYTE before[FW_IMAGE_SIZE];
    std::memcpy(before, image.Data(), sizeof before);
    std::string error;
    const CFirmwareImage::Result result = image.Load(path, error);
    if (result != CFirmwareImage::Result::Loaded &&
        (error.empty() || std::memcmp(before, image.Data(), sizeof before) != 0))
        __builtin_trap();
    return 0;
}
