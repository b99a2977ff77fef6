#include "platform/ui/DialogWindow.h"

#include <map>
#include <mutex>

#include "platform/win/OwnWindows.h"
#include "platform/win/Window.h"

namespace platform::ui::detail {

struct DialogWindow::State {
    Dialog* pDialog = nullptr;
    std::unique_ptr<platform::win::Window> window;
};

namespace {

// The open dialogs by the system's handles of their windows.
struct DialogTable {
    std::mutex mutex;
    std::map<HWND, Dialog*> dialogs;
};

DialogTable& TheDialogTable()
{
    static DialogTable table;
    return table;
}

}  // namespace

DialogWindow::DialogWindow() : m_pState(std::make_unique<State>()) { }

DialogWindow::~DialogWindow() { Close(); }

bool DialogWindow::Open(Dialog* pDialog, const std::string& title, DialogProcedure procedure)
{
    Close();
    State& s = *m_pState;
    s.pDialog = pDialog;
    s.window = std::make_unique<platform::win::Window>(
        title, [procedure = std::move(procedure)](HWND, std::uint32_t msg, WPARAM wParam, LPARAM lParam) {
            return procedure ? procedure(msg, wParam, lParam) : 0;
        });
    const HWND hWnd = s.window->Handle();
    if (!hWnd) {
        s.window.reset();
        return false;
    }
    DialogTable& t = TheDialogTable();
    std::lock_guard lock(t.mutex);
    t.dialogs[hWnd] = pDialog;
    return true;
}

void DialogWindow::Close()
{
    State& s = *m_pState;
    if (!s.window)
        return;
    {
        DialogTable& t = TheDialogTable();
        std::lock_guard lock(t.mutex);
        t.dialogs.erase(s.window->Handle());
    }
    s.window.reset();
}

HWND DialogWindow::Handle() const { return m_pState->window ? m_pState->window->Handle() : nullptr; }

void DialogWindow::SetTitle(const std::string& title)
{
    if (const HWND hWnd = Handle())
        platform::win::detail::SetOwnWindowTitle(hWnd, title);
}

Dialog* DialogOf(HWND hWnd)
{
    DialogTable& t = TheDialogTable();
    std::lock_guard lock(t.mutex);
    const auto it = t.dialogs.find(hWnd);
    return it == t.dialogs.end() ? nullptr : it->second;
}

std::size_t DispatchSystemMessages() { return platform::win::DispatchPostedMessages(); }

}  // namespace platform::ui::detail
