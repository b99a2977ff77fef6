#include "platform/ui/DialogWindow.h"

#include "platform/ui/WindowRegistry.h"
#include "platform/window/Window.h"

namespace platform::ui::detail {

struct DialogWindow::State {
    HWND__ object{};
    Dialog* pDialog = nullptr;
    std::string title;
    DialogProcedure procedure;
};

namespace {

LRESULT DeliverToDialog(HWND hWnd, std::uint32_t msg, WPARAM wParam, LPARAM lParam)
{
    // pUserData points at the State that owns this object, as Open sets it; without a procedure
    // the message yields 0.
    auto* s = static_cast<DialogWindow::State*>(hWnd->pUserData);
    return s && s->procedure ? s->procedure(msg, wParam, lParam) : 0;
}

void PostToDialog(HWND hWnd, std::uint32_t msg, WPARAM wParam, LPARAM lParam)
{
    QueueUiMessage(hWnd, msg, wParam, lParam);
}

}  // namespace

DialogWindow::DialogWindow() : m_pState(std::make_unique<State>()) { }

DialogWindow::~DialogWindow() { Close(); }

bool DialogWindow::Open(Dialog* pDialog, const std::string& title, DialogProcedure procedure)
{
    State& s = *m_pState;
    s.pDialog = pDialog;
    s.title = title;
    s.procedure = std::move(procedure);
    s.object = HWND__{};
    s.object.pfnWndProc = &DeliverToDialog;
    s.object.pfnPost = &PostToDialog;
    // pszTitle points into s.title's buffer, so every title change must go through SetTitle, which
    // resets the pointer after the string changes.
    s.object.pszTitle = s.title.c_str();
    s.object.pUserData = &s;
    s.object.dwSignature = HX_WINDOW_SIGNATURE;
    return true;
}

// Only the signature is cleared; the procedure and title stay until the next Open.
void DialogWindow::Close() { m_pState->object.dwSignature = 0; }

bool DialogWindow::MeasureText(const std::string&, int&, int&) const { return false; }

RECT DialogWindow::CentredRect(const RECT& rc, HWND) const { return StandInCentredRect(rc); }

HWND DialogWindow::Handle() const
{
    return m_pState->object.dwSignature == HX_WINDOW_SIGNATURE ? &m_pState->object : nullptr;
}

void DialogWindow::SetTitle(const std::string& title)
{
    m_pState->title = title;
    m_pState->object.pszTitle = m_pState->title.c_str();
}

// Nothing is drawn here.
void DialogWindow::Sync() { }

bool DialogWindow::Drive(UserAct, int, int, int, const std::string&) { return false; }

// Nobody sits at a headless dialog.
bool DialogWindow::RunUserLoop(HWND, const std::function<bool()>&) { return false; }

// Time passes only as the script's `wait` says here.
void DialogWindow::SetTimer(unsigned, unsigned) { }

void DialogWindow::KillTimer(unsigned) { }

std::size_t DrawnNotificationCount() { return 0; }

Dialog* DialogOf(HWND hWnd)
{
    if (!platform::win::IsWindow(hWnd) || hWnd->pfnWndProc != &DeliverToDialog)
        return nullptr;
    return static_cast<DialogWindow::State*>(hWnd->pUserData)->pDialog;
}

// Posted messages wait in the dialog layer's own queue here.
std::size_t DispatchSystemMessages() { return 0; }

}  // namespace platform::ui::detail
