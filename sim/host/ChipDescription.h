// What hxhost reads of the chip's description beside the driver (lib/Option/NAME.ozd) to explain the
// driver's answers: bracket keys of a plain-text description (an enciphered one tells nothing).
//
//   ChipDescriptionValue(driver, chip, key)   the key's first value line without blanks ("" when none)
//   ChipAddress(driver, chip, key)            a value of up to four hexadecimal digits, or -1
//   HexAddress(value, digits)                 "0x007B", or with 2 digits "0x7B"
//   MemoryRefusal(driver, chip, space, offset)
//                                             why the driver serves no byte at `offset` of a space ('c'
//                                             code, 'x' XDATA): past the flash, or outside every XDATA
//                                             range the chip has; "" when the description says nothing
//                                             against the address
#pragma once
#include <cstdint>
#include <string>

namespace sim {

std::string ChipDescriptionValue(const std::string& driverPath, const std::string& chip, const std::string& key);
long ChipAddress(const std::string& driverPath, const std::string& chip, const std::string& key);
std::string HexAddress(long value, int digits = 4);
std::string MemoryRefusal(const std::string& driverPath, const std::string& chip, char space, std::uint32_t offset);

}  // namespace sim
