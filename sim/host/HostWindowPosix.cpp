/*
 * Makes a window handle out of a plain object whose procedure and post hook call straight into the
 * stored callbacks on the caller's own thread; nothing is queued in between, so Settle has nothing
 * to wait for.
 */
#include "sim/host/HostWindow.h"

namespace sim {

using namespace ide;

struct HostWindow::System {
    WindowObject window{};
    SentFn onSent;
    PostedFn onPosted;

    static LRESULT Procedure(HWND hWnd, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam)
    {
        return static_cast<System*>(hWnd->pUserData)->onSent(uMsg, wParam, lParam);
    }
    static void Post(HWND hWnd, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam)
    {
        static_cast<System*>(hWnd->pUserData)->onPosted(uMsg, wParam, lParam);
    }
};

HostWindow::HostWindow(const char* title, SentFn onSent, PostedFn onPosted) : m_pSystem(std::make_unique<System>())
{
    m_pSystem->onSent = std::move(onSent);
    m_pSystem->onPosted = std::move(onPosted);
    WindowObject& w = m_pSystem->window;
    w.dwSignature = kWindowSignature;
    w.pfnProcedure = &System::Procedure;
    w.pfnPost = &System::Post;
    w.pszTitle = title;
    // The static trampolines find their System, and so the callbacks, through this back pointer.
    w.pUserData = m_pSystem.get();
}

// Clearing the signature marks the object as no longer a live window.
HostWindow::~HostWindow() { m_pSystem->window.dwSignature = 0; }

HWND HostWindow::Handle() const { return &m_pSystem->window; }

// A post reaches the hook before PostMessage returns.
void HostWindow::Settle() { }

}  // namespace sim
