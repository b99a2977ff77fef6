// Fuzz target of the HID report descriptor parser: any bytes as the descriptor a device hands over.
#include <cstddef>
#include <cstdint>

#include "platform/hid/Hid.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::hid::PreparsedData caps;
    if (platform::hid::ParseReportDescriptor(data, size, caps) &&
        (caps.caps.InputReportByteLength > 4097 || caps.caps.OutputReportByteLength > 4097 ||
         caps.caps.FeatureReportByteLength > 4097))
        __builtin_trap();
    return 0;
}
