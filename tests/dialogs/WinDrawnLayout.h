// Checks of a drawn dialog's layout on the screen, for the drawn dialog suites (Windows only).
#pragma once
#include <gtest/gtest.h>

#include <windows.h>
// after <windows.h>
#include <commctrl.h>

#include <string>

#include "platform/runtime/Utf16.h"
#include "platform/ui/Dialog.h"

namespace wintest {

// The text width of `text` in control `hWnd`'s font, in the screen's pixels.
inline int TextWidthIn(HWND hWnd, const std::string& text)
{
    const HDC hDC = ::GetDC(hWnd);
    const HGDIOBJ hOld = ::SelectObject(hDC, reinterpret_cast<HGDIOBJ>(::SendMessageW(hWnd, WM_GETFONT, 0, 0)));
    const std::wstring wide = platform::win::Widen(text);
    SIZE size{};
    ::GetTextExtentPoint32W(hDC, wide.c_str(), static_cast<int>(wide.size()), &size);
    ::SelectObject(hDC, hOld);
    ::ReleaseDC(hWnd, hDC);
    return size.cx;
}

// The rectangle of window `hWnd` in the screen's pixels.
inline RECT ScreenRectOf(HWND hWnd)
{
    RECT rc{};
    ::GetWindowRect(hWnd, &rc);
    return rc;
}

inline bool Holds(const RECT& outer, const RECT& inner)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
        inner.bottom <= outer.bottom;
}

inline std::string Describe(const RECT& rc)
{
    return "(" + std::to_string(rc.left) + "," + std::to_string(rc.top) + ")-(" + std::to_string(rc.right) + "," +
        std::to_string(rc.bottom) + ")";
}

// Every control a user sees on `page` lies inside `area` (screen pixels) and inside the page's own
// window; a caption's lines fit their control in its font, beside a box's check mark; a list view's
// headers fit their columns.
inline void ExpectWholeInside(platform::ui::Dialog& page, const RECT& area)
{
    using platform::ui::ControlType;
    const HWND hPage = page.GetSafeHwnd();
    RECT client{};
    ::GetClientRect(hPage, &client);
    ::MapWindowPoints(hPage, nullptr, reinterpret_cast<POINT*>(&client), 2);
    for (int id : page.ControlIds()) {
        const HWND hControl = ::GetDlgItem(hPage, id);
        if (!hControl || !::IsWindowVisible(hControl))
            continue;
        const std::string what = std::to_string(id) + " \"" + page.GetDlgItemText(id) + "\"";
        const RECT rc = ScreenRectOf(hControl);
        const ControlType type = page.GetControlType(id);
        // (A combo box's window is its closed field; its list is a window of its own.)
        EXPECT_TRUE(Holds(area, rc)) << what << " " << Describe(rc) << " outside " << Describe(area);
        EXPECT_TRUE(Holds(client, rc)) << what << " " << Describe(rc) << " outside its page " << Describe(client);
        const int width = rc.right - rc.left;
        if (type == ControlType::ListView) {
            // Its columns may be wider than it (it scrolls), not narrower than their headers.
            const HWND hHeader = reinterpret_cast<HWND>(::SendMessageW(hControl, LVM_GETHEADER, 0, 0));
            const int columns = static_cast<int>(::SendMessageW(hHeader, HDM_GETITEMCOUNT, 0, 0));
            for (int col = 0; col < columns; ++col) {
                wchar_t text[128] = {};
                LVCOLUMNW column{};
                column.mask = LVCF_TEXT | LVCF_WIDTH;
                column.pszText = text;
                column.cchTextMax = 127;
                ASSERT_TRUE(::SendMessageW(hControl, LVM_GETCOLUMNW, col, reinterpret_cast<LPARAM>(&column)));
                const std::string header = platform::win::Narrow(text);
                EXPECT_LE(TextWidthIn(hHeader, header), column.cx) << what << ": column " << header;
            }
            continue;
        }
        int mark = 0;
        if (type == ControlType::CheckBox || type == ControlType::RadioButton)
            mark = ::GetSystemMetrics(SM_CXMENUCHECK) + ::GetSystemMetrics(SM_CXEDGE);
        else if (type == ControlType::PushButton || type == ControlType::DefPushButton)
            mark = 2 * ::GetSystemMetrics(SM_CXEDGE);
        else if (type == ControlType::GroupBox)
            mark = 2 * ::GetSystemMetrics(SM_CXEDGE) + 8;
        else if (type != ControlType::Static)
            continue;
        const std::string text = page.GetDlgItemText(id);
        const bool bMultiLine = (::GetWindowLongPtrW(hControl, GWL_STYLE) & BS_MULTILINE) != 0;
        if (text.find('\n') != std::string::npos && type != ControlType::Static && type != ControlType::GroupBox) {
            EXPECT_TRUE(bMultiLine) << what << ": its lines";
        }
        // A label and a multi-line button wrap their words; the rest show one line.
        const bool bWraps = type == ControlType::Static || (bMultiLine && type != ControlType::GroupBox);
        const std::wstring wide = platform::win::Widen(text);
        RECT calc{0, 0, width - mark, 0};
        const HDC hDC = ::GetDC(hControl);
        const HGDIOBJ hOld = ::SelectObject(hDC, reinterpret_cast<HGDIOBJ>(::SendMessageW(hControl, WM_GETFONT, 0, 0)));
        ::DrawTextW(hDC, wide.c_str(), static_cast<int>(wide.size()), &calc,
                    DT_CALCRECT | (bWraps ? DT_WORDBREAK : DT_SINGLELINE));
        ::SelectObject(hDC, hOld);
        ::ReleaseDC(hControl, hDC);
        EXPECT_LE(calc.right, width - mark) << what;
        if (type != ControlType::GroupBox) {
            EXPECT_LE(calc.bottom, rc.bottom - rc.top) << what << ": its height";
        }
    }
}

}  // namespace wintest
