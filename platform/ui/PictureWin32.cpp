#include "platform/WinTypes.h"
// after <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include "platform/Path.h"
#include "platform/runtime/ComApartment.h"
#include "platform/runtime/Utf16.h"
#include "platform/ui/Picture.h"

namespace platform::ui {

struct Picture::Drawable {
    IPicture* pPicture = nullptr;
    ~Drawable()
    {
        if (pPicture)
            pPicture->Release();
    }
};

namespace {

// Null when the system's loader refuses the file.
std::unique_ptr<Picture::Drawable> LoadDrawable(const std::string& path)
{
    const platform::win::ComApartment com;  // for the loader's path moniker
    std::wstring wide = platform::win::WidePath(ToNativePath(path));
    auto drawable = std::make_unique<Picture::Drawable>();
    void* pOut = nullptr;
    if (FAILED(::OleLoadPicturePath(wide.data(), nullptr, 0, 0, __uuidof(IPicture), &pOut)) || !pOut)
        return nullptr;
    drawable->pPicture = static_cast<IPicture*>(pOut);
    return drawable;
}

}  // namespace

Picture::Picture() = default;
Picture::~Picture() = default;

bool Picture::Load(const std::string& path)
{
    m_pDrawable.reset();
    m_Size = PictureSize{};
    m_bLoaded = LoadPictureSize(path, m_Size);
    if (m_bLoaded)
        m_pDrawable = LoadDrawable(path);
    return m_bLoaded;
}

bool Picture::CanRender() const { return m_pDrawable && m_pDrawable->pPicture; }

void Picture::Render(HDC hDC, const RECT& rc) const
{
    if (!CanRender())
        return;
    OLE_XSIZE_HIMETRIC width = 0;
    OLE_YSIZE_HIMETRIC height = 0;
    IPicture* p = m_pDrawable->pPicture;
    if (FAILED(p->get_Width(&width)) || FAILED(p->get_Height(&height)))
        return;
    // The picture's HIMETRIC space runs bottom-up: from its top row with a negative height it stands upright.
    p->Render(hDC, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, 0, height, width, -height, nullptr);
}

}  // namespace platform::ui
