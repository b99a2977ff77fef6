/*
 * Hands out cursor handles that are plain numbers and point at nothing: 1 is the arrow, and each
 * load of a file that exists takes the next number from 2. The current cursor is one atomic value,
 * so any thread may set or read it.
 */
#include "platform/ui/Cursor.h"

#include <atomic>
#include <cstdint>

#include "platform/Path.h"

namespace platform::ui {

namespace {

std::atomic<std::uintptr_t> g_nextCursor{2};
std::atomic<HCURSOR> g_current{nullptr};

}  // namespace

HCURSOR ArrowCursor() { return reinterpret_cast<HCURSOR>(std::uintptr_t{1}); }

HCURSOR LoadCursorFromFile(const std::string& path)
{
    if (path.empty() || !FileExists(ToNativePath(path)))
        return nullptr;
    return reinterpret_cast<HCURSOR>(g_nextCursor.fetch_add(1));
}

HCURSOR GetCursor()
{
    const HCURSOR h = g_current.load();
    return h ? h : ArrowCursor();
}

HCURSOR SetCursor(HCURSOR hCursor)
{
    const HCURSOR previous = g_current.exchange(hCursor);
    return previous ? previous : ArrowCursor();
}

void ReleaseCapture() { }

}  // namespace platform::ui
