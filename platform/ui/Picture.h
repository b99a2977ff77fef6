// Pictures for dialogs, headless: what the platform's picture loader tells of a picture file, its size
// in HIMETRIC units (0.01 mm; a pixel is 2540/96 of them). BMP, PNG, GIF and JPEG files are read.
#pragma once
#include <string>

namespace platform::ui {

struct PictureSize {
    int nWidth = 0;  // HIMETRIC
    int nHeight = 0;
};

// False when the file cannot be read or is not a picture of a known kind (or has no size).
bool LoadPictureSize(const std::string& path, PictureSize& size);

}  // namespace platform::ui
