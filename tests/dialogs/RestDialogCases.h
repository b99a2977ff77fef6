// Scripts and expectations of the device choice and the option file parser, read by their headless
// tests and by the drawn ones on Windows.
#pragma once
#include <string>

namespace resttest {

// The device choice keeps one radio: the second click takes the first one's place.
inline constexpr const char* kDeviceChoiceClicks = "click 5122; click 5121";
inline constexpr int kDeviceChoiceChecked = 100;  // IDC_DEVICE_1..4 as digits: 0100
inline constexpr int kDeviceChoiceSelection = 2;

// The parser: a typed target is refused twice, then the file chosen through "..." is written.
inline std::string ParserSaveScript(const std::string& target)
{
    return "click 5101; type 5086 " + target + "; click 5101; click 5100; type 1152 " + target + "; ok; click 5101";
}

}  // namespace resttest
