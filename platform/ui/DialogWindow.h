// The window behind an open headless dialog: the handle the dialog's code, its pages and the host
// pass around, and the way messages reach the dialog.
//
//   DialogWindow w;
//   w.Open(pDialog, title, procedure)   the window exists from now on; SendMessage to w.Handle() calls
//                                       `procedure` at once on the sending thread
//   w.SetTitle(title)                   what GetWindowTitle (and on Windows FindWindow) see
//   w.Close()                           no window any more (also the destructor)
//   w.Sync()                            a drawn window shows the dialog's controls as they are now
//   w.Drive(act, id, ...)               a drawn window acts on the real control, whose notification
//                                       reaches the dialog as the user's act; false when it cannot
//                                       (headless, no such control, or the act comes from the control)
//   w.SetTimer(id, ms), w.KillTimer(id) a drawn window has a timer of the system too: its WM_TIMER
//                                       reaches the dialog as the real time passes
//   w.MeasureText(text, cx, cy)         a drawn window measures the text in the template's font, in
//                                       the dialog's pixels; false where nothing is drawn
//   w.CentredRect(rc, hOwner)           the window rectangle `rc` moved to the middle of the work
//                                       area of the monitor `hOwner` is on (the primary one without
//                                       an owner) as the window is drawn; where nothing is drawn, to
//                                       the middle of the stand-in's screen (kScreenWidth x
//                                       kScreenHeight)
//   DialogOf(hWnd)                      the dialog an open window belongs to; null for any other window
//   DispatchSystemMessages()            delivers what the system queued for the dialogs of the calling
//                                       thread
//
// On Linux the handle is a window object of the stand-in (WinHandles.h) that this record holds, and a
// posted message waits in the dialog layer's queue (DispatchUiMessages). On Windows it is a hidden
// window of the system (platform/window/Window.h), and a posted message waits in the queue of the thread
// that opened the dialog, which DispatchSystemMessages (and so DispatchUiMessages and the modal loop)
// empties. With a display the Windows window is drawn: visible, sized for the template's font, each
// control a child window of the system's class, kept in step with the dialog (Sync), and what a user
// does on a control reaches the dialog as the same act a script step is. A drawn dialog moved on the
// screen (dragged by the user) takes the window's new place.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/window/WinHandles.h"

namespace platform::ui {

class Dialog;

namespace detail {

enum class UserAct { Click, Select, Type, DoubleClick };

using DialogProcedure = std::function<LRESULT(std::uint32_t, WPARAM, LPARAM)>;

class DialogWindow {
public:
    DialogWindow();
    ~DialogWindow();
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

    bool Open(Dialog* pDialog, const std::string& title, DialogProcedure procedure);
    void Close();
    HWND Handle() const;
    void SetTitle(const std::string& title);
    void Sync();
    bool Drive(UserAct act, int id, int row, int subItem, const std::string& text);
    // The person at the screen plays the dialog: the system's messages run until `isOpen` says false
    // (or the program quits), with `hOwner` disabled meanwhile as under any modal window. False at
    // once where nothing is drawn.
    bool RunUserLoop(HWND hOwner, const std::function<bool()>& isOpen);
    void SetTimer(unsigned id, unsigned ms);
    void KillTimer(unsigned id);
    bool MeasureText(const std::string& text, int& cx, int& cy) const;
    RECT CentredRect(const RECT& rc, HWND hOwner) const;

    struct State;

private:
    std::unique_ptr<State> m_pState;
};

// `rc` moved to the middle of the stand-in's screen.
RECT StandInCentredRect(const RECT& rc);

Dialog* DialogOf(HWND hWnd);
std::size_t DispatchSystemMessages();
// Notifications from drawn controls the dialogs have taken so far (0 where nothing is drawn).
std::size_t DrawnNotificationCount();

}  // namespace detail
}  // namespace platform::ui
