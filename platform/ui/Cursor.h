// Cursors, headless: an animated cursor file loads when it is a file that exists; setting a cursor only
// records it. Cosmetic everywhere it is used.
#pragma once
#include <string>

namespace platform::ui {

struct HCURSOR__;
using HCURSOR = HCURSOR__*;

// The standard arrow, the cursor in use when nothing set another.
HCURSOR ArrowCursor();
// Null when the file is missing or not a regular file.
HCURSOR LoadCursorFromFile(const std::string& path);
// The cursor shown now; SetCursor returns the previous one.
HCURSOR GetCursor();
HCURSOR SetCursor(HCURSOR hCursor);
void ReleaseCapture();

}  // namespace platform::ui
