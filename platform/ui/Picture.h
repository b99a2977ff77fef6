// Pictures for dialogs: what the platform's picture loader tells of a picture file, its size in
// HIMETRIC units (0.01 mm; a pixel is 2540/96 of them). BMP, PNG, GIF and JPEG files are read.
//
//   Picture p;  p.Load(path)     the size as LoadPictureSize reads it; on Windows the picture itself
//                                too (the system's OLE picture loader), which Render draws
//   p.Render(hDC, rc)            Windows: the picture stretched into rc, upright; nothing without one
//
// Headless there is nothing to draw on, so a loaded Picture holds its size only.
#pragma once
#include <memory>
#include <string>

#ifdef _WIN32
#include "platform/WinTypes.h"
#endif

namespace platform::ui {

struct PictureSize {
    int nWidth = 0;  // HIMETRIC
    int nHeight = 0;
};

// False when the file cannot be read or is not a picture of a known kind (or has no size).
bool LoadPictureSize(const std::string& path, PictureSize& size);

class Picture {
public:
    Picture();
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // False (and nothing held) when LoadPictureSize refuses the file.
    bool Load(const std::string& path);
    bool IsLoaded() const { return m_bLoaded; }
    const PictureSize& Size() const { return m_Size; }
#ifdef _WIN32
    // False when the system could not load what the size reader took.
    bool CanRender() const;
    void Render(HDC hDC, const RECT& rc) const;
#endif

    struct Drawable;

private:
    PictureSize m_Size;
    bool m_bLoaded = false;
    std::unique_ptr<Drawable> m_pDrawable;
};

}  // namespace platform::ui
