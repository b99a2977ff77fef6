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
// Windows of other processes (platform/window/PublishedWindow.h makes them) are reached the same way:
//   FindWindow(title)                             falls back to them, with the title compared case-blind
//                                                  as the platform does; the most recently made one wins
//   WindowNumber(hWnd) / WindowFromNumber(n)      the 32-bit number a handle is written into files as
//                                                  ("%x"), and back (null when no such window is published)
//   SendMessage / PostMessage / SendMessageTimeout deliver to them over their socket, in the order sent;
//                                                  a send waits for the answer (or the time-out), a post
//                                                  does not; a window whose process ended is no window
//   ShowWindow / SetWindowPos / SetForegroundWindow reach such a window as the messages WM_SHOWWINDOW
//                                                  (wParam the SW_ code), WM_WINDOWPOSCHANGED (wParam the
//                                                  insert-after handle as a number) and WM_ACTIVATEAPP
//                                                  (wParam 1); on a window of this process they do nothing
//   GetWindowTitle(hWnd)                          the title ("" for no window)
// The number of a window of this process is the low 32 bits of its handle: it names the window in
// texts for other programs, which cannot reach it.
//
// Every function may be called from any thread.
//
// On Windows the windows and messages are the system's own, and so is what happens to them; the
// calls above are the system's calls, with these differences from the stand-in:
//   Window                  a hidden top-level window of ours; SendMessage from this process still calls
//                           its procedure at once on the sending thread, but a message posted to it
//                           waits in the queue of the thread that made it, for DispatchPostedMessages
//                           there, and what other processes send it waits for that thread to take its
//                           messages. Of the system's own messages the procedure gets WM_COMMAND,
//                           WM_CLOSE (the window stays until its object goes) and, after the fact,
//                           WM_ACTIVATE, WM_ENABLE, WM_SHOWWINDOW, WM_ACTIVATEAPP and
//                           WM_WINDOWPOSCHANGED (lParam the system's WINDOWPOS); every message from
//                           WM_USER up reaches it. Destroy a Window on the thread that made it.
//                           Without a display (Wine without an X server) the system makes no
//                           top-level window: the window is then a message-only one, which takes the
//                           same messages but is never shown.
//   FindWindow              any top-level window of the desktop, else any message-only window, found
//                           by the system (titles compare case-blind); RegisterWindowMessage numbers
//                           are the same for every process
//   WindowNumber / WindowFromNumber
//                           the handle's 32 significant bits and back, for a window that exists
//   ShowWindow, SetWindowPos, SetForegroundWindow
//                           act on the window as the system does, on windows of this process too
//   DispatchPostedMessages  delivers what waits for the windows the calling thread made through Window
//                           (the system's queues are per thread)
//   order                   the system's: a message sent from another thread overtakes messages posted
//                           before it that the window's thread has not taken yet
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/window/WinHandles.h"

// The flags and places of the calls below: on Windows <windows.h>'s, here the stand-in's, under the same
// global names.
#ifndef _WIN32
inline constexpr std::uint32_t SMTO_BLOCK = 0x0001;
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_RESTORE = 9;
inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(std::intptr_t{1});
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(std::intptr_t{-1});
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(std::intptr_t{-2});
inline constexpr std::uint32_t SWP_NOSIZE = 0x0001;
inline constexpr std::uint32_t SWP_NOMOVE = 0x0002;
#endif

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

// True when the window answered within `uTimeoutMs`; its answer then goes to *pResult (when given).
bool SendMessageTimeout(HWND hWnd, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam, std::uint32_t fuFlags,
                        std::uint32_t uTimeoutMs, LRESULT* pResult);

bool ShowWindow(HWND hWnd, int nCmdShow);
bool SetWindowPos(HWND hWnd, HWND hInsertAfter, int x, int y, int cx, int cy, std::uint32_t uFlags);
bool SetForegroundWindow(HWND hWnd);

std::uint32_t WindowNumber(HWND hWnd);
HWND WindowFromNumber(std::uint32_t nNumber);
std::string GetWindowTitle(HWND hWnd);

// Delivers the messages queued for windows without a post hook, in order, on the calling thread;
// messages for windows that died meanwhile are dropped. Returns the number delivered.
std::size_t DispatchPostedMessages();

}  // namespace platform::win
