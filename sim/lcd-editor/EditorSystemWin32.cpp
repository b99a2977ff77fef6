/*
 * Implements EditorSegment and the settings helpers on Windows. A segment opens an existing named
 * mapping and maps a read-write view of it. Settings are read as wide environment text and
 * returned as UTF-8, and the log path is converted back to wide text for _wfopen.
 */
#include "sim/lcd-editor/EditorSystem.h"

#include <windows.h>

#include "sim/lcd-editor/WideText.h"

namespace lcdeditor {

struct EditorSegment::System {
    HANDLE hMapping = nullptr;
    void* pView = nullptr;
};

EditorSegment::EditorSegment() : m_pSystem(std::make_unique<System>()) { }

// Releases the view and the mapping handle when the segment is destroyed.
EditorSegment::~EditorSegment() { Close(); }

bool EditorSegment::Open(const std::string& name, std::size_t size)
{
    // Reopening first releases whatever this segment held before.
    Close();
    System& s = *m_pSystem;
    s.hMapping = ::OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, WideOf(name).c_str());
    if (!s.hMapping)
        return false;
    // A length of 0 maps the whole mapping.
    s.pView = ::MapViewOfFile(s.hMapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0);
    // The driver makes the segment; one smaller than the link's layout is not used.
    MEMORY_BASIC_INFORMATION info{};
    // A view whose queried region is smaller than the expected layout is released, so Data stays
    // null.
    if (!s.pView || ::VirtualQuery(s.pView, &info, sizeof info) == 0 || info.RegionSize < size) {
        Close();
        return false;
    }
    return true;
}

void EditorSegment::Close()
{
    System& s = *m_pSystem;
    if (s.pView)
        ::UnmapViewOfFile(s.pView);
    if (s.hMapping)
        ::CloseHandle(s.hMapping);
    // Resetting to nulls makes Data return null and a second Close do nothing.
    s = System{};
}

void* EditorSegment::Data() const { return m_pSystem->pView; }

bool Setting(const char* name, std::string& value)
{
    const std::wstring wideName = WideOf(name);
    // Called with no buffer, it returns the size needed including the terminator, so 0 means unset
    // and 1 means empty.
    const DWORD size = ::GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size <= 1)
        return false;
    std::wstring wide(size, L'\0');
    const DWORD n = ::GetEnvironmentVariableW(wideName.c_str(), wide.data(), size);
    // n >= size means the value grew between the two calls.
    if (n == 0 || n >= size)
        return false;
    wide.resize(n);
    value = Utf8Of(wide);
    return true;
}

std::FILE* OpenAppending(const char* setting)
{
    std::string path;
    return Setting(setting, path) ? ::_wfopen(WideOf(path).c_str(), L"ab") : nullptr;
}

}  // namespace lcdeditor
