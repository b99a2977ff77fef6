// What the headless dialog layer keeps for the whole process: the active window, the owners of windows
// that are not dialogs (a host's windows), the current resource handle, the queue of messages posted
// to dialogs, and the dialogs that are open.
//
//   SetActiveWindow(h)           the window a dialog opened without an owner is owned by; a modal
//                                dialog is the active window while it runs
//   SetWindowOwner(h, owner)     a host window's owner (dialogs know their own)
//   GetWindowOwner(h)            the owner of a dialog or of a host window; null when none is known
//   AfxSetResourceHandle(h)      the module dialog resources are taken from (RAII: ResourceSwitch)
//   DispatchUiMessages()         delivers what was posted to dialogs (the modal loop does it itself)
//   FindOpenDialog(templateId)   the most recently opened dialog of that template that is still open
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/window/WinHandles.h"

namespace platform::ui {

class Dialog;

HWND GetActiveWindow();
HWND SetActiveWindow(HWND hWnd);  // the previous one
void SetWindowOwner(HWND hWnd, HWND hOwner);
HWND GetWindowOwner(HWND hWnd);

HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE hInstance);

// Switches the resource handle for a scope and restores the one before.
class ResourceSwitch {
public:
    explicit ResourceSwitch(HINSTANCE hInstance) : m_hSaved(AfxGetResourceHandle()) { AfxSetResourceHandle(hInstance); }
    ~ResourceSwitch() { AfxSetResourceHandle(m_hSaved); }
    ResourceSwitch(const ResourceSwitch&) = delete;
    ResourceSwitch& operator=(const ResourceSwitch&) = delete;
    HINSTANCE Saved() const { return m_hSaved; }

private:
    HINSTANCE m_hSaved;
};

std::size_t DispatchUiMessages();
Dialog* FindOpenDialog(int templateId);

// Used by Dialog.
namespace detail {
void QueueUiMessage(HWND hWnd, std::uint32_t msg, WPARAM wParam, LPARAM lParam);
void DropUiMessages(HWND hWnd);
void RegisterOpenDialog(Dialog* pDialog);
void UnregisterOpenDialog(Dialog* pDialog);
}  // namespace detail

}  // namespace platform::ui
