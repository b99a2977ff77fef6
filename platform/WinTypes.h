// Fixed-width names the driver's code uses for its records and results, with the widths they have
// in the 32-bit Windows build (LONG and DWORD stay 32 bits on every build).
#pragma once
#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using UCHAR = std::uint8_t;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Marks a function the driver library exports by name (C linkage, visible).
#define HX_EXPORT extern "C" __attribute__((visibility("default")))
