// Windows and window messages within this process.
//
//   platform::win::Window w("LCD Editor", proc);  a window owned by the calling code (RAII); its handle
//                                                  is w.Handle() and FindWindow finds it by title
//   SendMessage(hWnd, msg, wParam, lParam)        calls the window's procedure now, on this thread;
//                                                  0 when hWnd is not a live window
//   PostMessage(hWnd, msg, wParam, lParam)        queues the message: to the owner's post hook when the
//                                                  window has one (a window of the program that loaded
//                                                  the driver), else to the platform's queue, which
//                                                  DispatchPostedMessages() delivers; false for a dead window
//   RegisterWindowMessage(name)                   one number from 0xC000 per name (case-insensitive),
//                                                  the same for every caller in the process
//   FindWindow(title)                             a window of this process made through Window, by its
//                                                  exact title; null when there is none
//   IsWindow(hWnd)                                the handle names a live window
//
// Every function may be called from any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/win/WinHandles.h"

namespace platform::win {

using WindowProcedure = std::function<LRESULT(HWND, std::uint32_t, WPARAM, LPARAM)>;

class Window {
public:
    Window(std::string title, WindowProcedure procedure);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    HWND Handle() const;
    const std::string& Title() const;

    struct State;

private:
    std::unique_ptr<State> m_pState;
};

bool IsWindow(HWND hWnd);
LRESULT SendMessage(HWND hWnd, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam);
bool PostMessage(HWND hWnd, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam);
std::uint32_t RegisterWindowMessage(const char* name);
HWND FindWindow(const char* title);

// Delivers the messages queued for windows without a post hook, in order, on the calling thread;
// messages for windows that died meanwhile are dropped. Returns the number delivered.
std::size_t DispatchPostedMessages();

}  // namespace platform::win
