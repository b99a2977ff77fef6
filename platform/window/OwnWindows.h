// Windows only, internal to platform/window: the windows this process made through Window and
// PublishedWindow, hidden top-level windows of one class of ours that FindWindowW finds by title
// (message-only ones where the system has no display).
//
// Of what the system delivers to such a window, these reach the object behind it: WM_CLOSE (answered
// by the object alone: the window lives as long as its object, not until somebody closes it),
// WM_COMMAND (a program's: these windows have no menu or control), every message from WM_USER up
// (private, application and registered messages), and the notifications
// WM_ACTIVATE, WM_ENABLE, WM_SHOWWINDOW, WM_ACTIVATEAPP and WM_WINDOWPOSCHANGED, which the system's
// default handling answers after the object has seen them. Everything else gets the default handling.
#pragma once
#ifdef _WIN32
#include <memory>
#include <mutex>
#include <string>

#include "platform/WinTypes.h"

namespace platform::win::detail {

class OwnWindow {
public:
    explicit OwnWindow(std::string title) : m_strTitle(std::move(title)) { }
    virtual ~OwnWindow() = default;
    OwnWindow(const OwnWindow&) = delete;
    OwnWindow& operator=(const OwnWindow&) = delete;

    std::string Title() const
    {
        std::lock_guard lock(m_TitleMutex);
        return m_strTitle;
    }
    void SetTitle(std::string title)
    {
        std::lock_guard lock(m_TitleMutex);
        m_strTitle = std::move(title);
    }
    // A message the system delivers, on the thread that made the window.
    virtual LRESULT Deliver(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) = 0;
    // A SendMessage of this process: true, with the answer in `result`, when the object answers it on
    // the calling thread; false sends it through the system.
    virtual bool SendDirect(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& result) = 0;

private:
    mutable std::mutex m_TitleMutex;
    std::string m_strTitle;
};

bool IsNotification(UINT uMsg);

// Makes the window on the calling thread and ties `window` to it; null when the system cannot.
HWND MakeOwnWindow(const std::shared_ptr<OwnWindow>& window);
// Unties the window's object and destroys the window; a window of another thread goes when that
// thread next takes its messages (or ends).
void DestroyOwnWindow(HWND hWnd);
std::shared_ptr<OwnWindow> FindOwnWindow(HWND hWnd);
// A new title for one of these windows; the system's copy (what FindWindowW compares) changes only
// when the calling thread made the window, since another thread's may be busy and cannot answer.
void SetOwnWindowTitle(HWND hWnd, const std::string& title);

}  // namespace platform::win::detail
#endif
