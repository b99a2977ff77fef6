// The IDE's main window as the driver reaches it: the handle hxhost hands over, the procedure for the
// messages the driver sends (called before the send returns) and the hook for those it posts.
//
// Elsewhere than on Windows the handle is the address of the window object of IdeRecords.h and both are
// called on the driver's thread. On Windows it is a real window, hidden, on a thread of its own that
// does nothing but take its messages, so that a send from any of the driver's threads is answered while
// hxhost's main thread waits in the driver.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "sim/host/IdeRecords.h"

namespace sim {

class HostWindow {
public:
    using SentFn = std::function<ide::LRESULT(std::uint32_t uMsg, ide::WPARAM wParam, ide::LPARAM lParam)>;
    using PostedFn = std::function<void(std::uint32_t uMsg, ide::WPARAM wParam, ide::LPARAM lParam)>;

    HostWindow(const char* title, SentFn onSent, PostedFn onPosted);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // Null when the window could not be made.
    ide::HWND Handle() const;
    // Returns once every message posted to the window before the call has reached the hook.
    void Settle();

    struct System;

private:
    std::unique_ptr<System> m_pSystem;
};

}  // namespace sim
