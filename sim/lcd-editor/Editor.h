// The LCD editor's side of the driver's link: the segments it opens when told the link number, the
// messages that name them, and its record of every event (HALVORIN_LCD_EDITOR_LOG). The window that
// takes the messages is the system's (mainPosix.cpp, mainWin32.cpp).
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "sim/lcd-editor/EditorSystem.h"

namespace lcdeditor {

// The message numbers as the link fixes them.
inline constexpr std::uint32_t kWmClose = 0x0010;
inline constexpr std::uint32_t kWmUser = 0x0400;
inline constexpr std::uint32_t kWmApp = 0x8000;
inline constexpr std::uint32_t kLink = kWmUser + 8;
inline constexpr std::uint32_t kBreakNow = kWmApp + 1;
inline constexpr std::uint32_t kSync = kWmApp + 2;

class Editor {
public:
    // `quit` ends the window's message loop.
    explicit Editor(std::function<void()> quit);
    ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    void Log(const std::string& line);
    // A message of the link, a test's, WM_CLOSE, or anything else (recorded as such).
    std::intptr_t Handle(std::uint32_t uMsg, std::uintptr_t wParam);

    // Window placement as it reaches the editor: the SW_ code, the insert-after handle as a number.
    static std::string ZOrder(std::intptr_t after);

private:
    void Link(int n);
    std::string Data(int seg);
    std::intptr_t Text(const char* what, int seg, const std::string& w, std::uint32_t uMsg);
    void Ram(const std::string& w);
    void Break();

    std::function<void()> m_quit;
    std::FILE* m_pLog = nullptr;
    int m_nBreakAfter = 0;
    int m_nRams = 0;
    bool m_bLinked = false;
    EditorSegment m_Segments[7];
};

}  // namespace lcdeditor
