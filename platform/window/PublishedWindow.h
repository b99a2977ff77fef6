// A window that other processes find by its title and send or post messages to: what a program
// outside the driver (the LCD editor) makes, in place of a top-level window of the platform.
//
//   platform::win::PublishedWindow w("LCD Editor", procedure);
//   w.IsPublished()   registered (Window.h's FindWindow in any process of the user now finds it)
//   w.Number()        its 32-bit number, as other processes write it into files
//   w.Serve()         delivers the messages to `procedure` on the calling thread, one at a time in the
//                     order they were sent, answering each send with the procedure's result; returns
//                     after Quit(), or when the window's registry entry was removed from outside
//   w.Quit()          ends Serve; safe from any thread and from a signal handler
//
// The destructor unregisters the window: from then on it is no window for anybody. The procedure gets
// the window's own handle, which this process can also send to directly.
//
// On Windows it is a hidden top-level window of ours with that title, made on a thread of its own that
// takes the window's messages all the time and hands them to Serve in the order the system delivers
// them (Window.h: the procedure gets the same messages as a Window's). A sender of WM_CLOSE or of a
// message from WM_USER up waits until Serve has answered; the system answers its notifications at once.
// SendMessage from the thread in Serve (the procedure's own) calls the procedure directly. Serve also
// returns when the window's thread ended. Quit may be called from any thread, a console control or
// signal handler included (they run on threads of their own there).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/window/Window.h"

namespace platform::win {

class PublishedWindow {
public:
    PublishedWindow(std::string title, WindowProcedure procedure);
    ~PublishedWindow();
    PublishedWindow(const PublishedWindow&) = delete;
    PublishedWindow& operator=(const PublishedWindow&) = delete;

    bool IsPublished() const;
    std::uint32_t Number() const;
    HWND Handle() const;
    void Serve();
    void Quit();

    struct State;

private:
    std::unique_ptr<State> m_pState;
};

}  // namespace platform::win
