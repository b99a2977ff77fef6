/*
 * Keeps the process-wide state of the headless dialog layer in one mutex-guarded registry: the
 * active window, the owners of host windows, the resource handle, a queue of messages posted to
 * dialogs and the list of open dialogs. Dialog code feeds it through the detail functions: it
 * registers a dialog when it opens and unregisters it when it closes, queues posted messages, and
 * drops a window's queued messages and owner entry when that window goes. DispatchUiMessages first
 * delivers the system's messages and then drains this queue.
 */
#include "platform/ui/WindowRegistry.h"
#include "platform/ServiceObject.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/DialogWindow.h"
#include "platform/window/Window.h"

namespace platform::ui {
namespace {

struct PostedUiMessage {
    HWND hWnd;
    std::uint32_t msg;
    WPARAM wParam;
    LPARAM lParam;
};

struct Registry {
    std::mutex mutex;
    HWND hActive = nullptr;
    HINSTANCE hResources = nullptr;
    // Holds host windows only; dialogs answer for their own owner, so GetWindowOwner never
    // consults this map for them.
    std::map<HWND, HWND> owners;
    std::deque<PostedUiMessage> queue;
    // In the order the dialogs registered, so a later dialog sits nearer the back.
    std::vector<Dialog*> open;
};

Registry g_Registry HX_SERVICE_OBJECT;  // dialogs may close from global destructors

}  // namespace

HWND GetActiveWindow()
{
    std::lock_guard lock(g_Registry.mutex);
    return g_Registry.hActive;
}

HWND SetActiveWindow(HWND hWnd)
{
    std::lock_guard lock(g_Registry.mutex);
    return std::exchange(g_Registry.hActive, hWnd);
}

void SetWindowOwner(HWND hWnd, HWND hOwner)
{
    std::lock_guard lock(g_Registry.mutex);
    if (hOwner)
        g_Registry.owners[hWnd] = hOwner;
    else
        g_Registry.owners.erase(hWnd);
}

HWND GetWindowOwner(HWND hWnd)
{
    // A handle that is no longer a live window gives null before the dialog lookup or the map is
    // asked, so a stale map entry is never returned.
    if (!platform::win::IsWindow(hWnd))
        return nullptr;
    if (const Dialog* pDialog = Dialog::FromHandle(hWnd))
        return pDialog->GetOwner();
    std::lock_guard lock(g_Registry.mutex);
    auto it = g_Registry.owners.find(hWnd);
    return it == g_Registry.owners.end() ? nullptr : it->second;
}

HINSTANCE AfxGetResourceHandle()
{
    std::lock_guard lock(g_Registry.mutex);
    return g_Registry.hResources;
}

void AfxSetResourceHandle(HINSTANCE hInstance)
{
    std::lock_guard lock(g_Registry.mutex);
    g_Registry.hResources = hInstance;
}

std::size_t DispatchUiMessages()
{
    std::size_t delivered = detail::DispatchSystemMessages();
    // The lock is held only to pop one message and the send runs without it, because a handler may
    // post again or drop messages, which takes the same non-recursive mutex. Messages posted by a
    // handler during this call are delivered in this same call, and the count returned also
    // includes the system messages.
    for (;;) {
        PostedUiMessage m;
        {
            std::lock_guard lock(g_Registry.mutex);
            if (g_Registry.queue.empty())
                return delivered;
            m = g_Registry.queue.front();
            g_Registry.queue.pop_front();
        }
        platform::win::SendMessage(m.hWnd, m.msg, m.wParam, m.lParam);
        ++delivered;
    }
}

Dialog* FindOpenDialog(int templateId)
{
    std::lock_guard lock(g_Registry.mutex);
    // Walks from the back, so with two open dialogs of template 100 the one registered later is
    // returned.
    for (auto it = g_Registry.open.rbegin(); it != g_Registry.open.rend(); ++it)
        if ((*it)->Template().nId == templateId)
            return *it;
    return nullptr;
}

namespace detail {

void QueueUiMessage(HWND hWnd, std::uint32_t msg, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard lock(g_Registry.mutex);
    g_Registry.queue.push_back({hWnd, msg, wParam, lParam});
}

void DropUiMessages(HWND hWnd)
{
    std::lock_guard lock(g_Registry.mutex);
    // Removes the window's pending messages, its owner entry and, below, its place as active
    // window, so nothing left in the registry still names the dead handle.
    std::erase_if(g_Registry.queue, [hWnd](const PostedUiMessage& m) { return m.hWnd == hWnd; });
    g_Registry.owners.erase(hWnd);
    if (g_Registry.hActive == hWnd)
        g_Registry.hActive = nullptr;
}

void RegisterOpenDialog(Dialog* pDialog)
{
    std::lock_guard lock(g_Registry.mutex);
    g_Registry.open.push_back(pDialog);
}

void UnregisterOpenDialog(Dialog* pDialog)
{
    std::lock_guard lock(g_Registry.mutex);
    // Removes every entry equal to the pointer; a dialog that was never registered leaves the list
    // unchanged.
    std::erase(g_Registry.open, pDialog);
}

}  // namespace detail
}  // namespace platform::ui
