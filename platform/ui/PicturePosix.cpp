#include "platform/ui/Picture.h"

namespace platform::ui {

// Headless: nothing draws a picture here.
struct Picture::Drawable { };

Picture::Picture() = default;
Picture::~Picture() = default;

bool Picture::Load(const std::string& path)
{
    m_Size = PictureSize{};
    m_bLoaded = LoadPictureSize(path, m_Size);
    return m_bLoaded;
}

}  // namespace platform::ui
