// The companion's result dialog as the headless test and the drawn one on Windows play it: a result
// text, its line count, and the script that lets its topmost timer fire before OK.
#pragma once

namespace companiontest {

inline constexpr char kResultText[] = "IC: OZ51F20\r\n\r\nChecksum: 1234 (OZ51F20)";
inline constexpr int kResultLines = 3;
inline constexpr char kResultWait[] = "wait 300";

}  // namespace companiontest
