/*
 * Emulates window handles on a POSIX system. A Window builds an HWND__ whose procedure pointer
 * dispatches to a stored callback, and records it in a process-wide Registry that one mutex
 * guards. For a window of this process, SendMessage calls the procedure at once. PostMessage
 * queues the message instead, and DispatchPostedMessages drains that queue later on whichever
 * thread calls it. Windows of other processes are found through the wire registry folder and
 * wrapped in RemoteWindow objects, whose send and post pointers forward over the window's socket.
 * IsWindow checks the signature and, for a remote window, probes its socket on every call.
 */
#include "platform/window/Window.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "platform/window/WindowWire.h"

namespace platform::win {

namespace {

// One queued post. DispatchPostedMessages copies it out of the queue before delivering it.
struct PostedMessage {
    HWND hWnd;
    std::uint32_t uMsg;
    WPARAM wParam;
    LPARAM lParam;
};

// Windows made through Window, the platform's post queue and the registered message names.
struct Registry {
    // Guards all three containers below. DispatchPostedMessages releases it before calling a
    // procedure, so a procedure may post without blocking on it.
    std::mutex mutex;
    // Handles of live Window objects in the order they were made; FindWindow returns the first one
    // whose title matches exactly.
    std::vector<HWND> windows;
    std::deque<PostedMessage> queue;
    // Upper-cased names mapped to their numbers. Numbers are handed out by count, so the n-th
    // distinct name gets kFirstRegisteredMessage + n.
    std::map<std::string, std::uint32_t> messages;
};

Registry& TheRegistry()
{
    // A function-local static: it is made on first use, and that first initialisation is
    // thread-safe.
    static Registry registry;
    return registry;
}

// Together these allow 0x4000 distinct names; every name after that gets 0.
constexpr std::uint32_t kFirstRegisteredMessage = 0xC000;
constexpr std::uint32_t kLastRegisteredMessage = 0xFFFF;

// A post waits this long at most for room in the window's queue: a window that stopped taking its
// messages makes posts fail, as a full queue does, instead of holding the caller.
constexpr int kPostTimeoutMs = 1000;

// A window of another process as this process holds it: a handle object that delivers over the
// window's socket. One per number, kept for the life of the process, so handles stay comparable.
struct RemoteWindow {
    // Handles to this window are the address of this member, so it must not move; the table
    // therefore holds each RemoteWindow by unique_ptr.
    HWND__ object{};
    std::uint32_t nNumber = 0;
    std::string folder;
    std::string title;
};

struct RemoteTable {
    std::mutex mutex;
    // Keyed by folder as well as number, so the same number in another registry folder gets a
    // separate handle.
    std::map<std::pair<std::string, std::uint32_t>, std::unique_ptr<RemoteWindow>> windows;
};

RemoteTable& TheRemoteTable()
{
    static RemoteTable table;
    return table;
}

// Declared ahead because AsRemote recognises a remote handle by comparing its procedure pointer
// with RemoteSend's address.
LRESULT RemoteSend(HWND hWnd, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam);
void RemotePost(HWND hWnd, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam);

const RemoteWindow* AsRemote(HWND hWnd)
{
    // Windows of this process use DispatchToProcedure as their procedure, so only handles made by
    // RemoteHandle pass this test.
    if (hWnd == nullptr || hWnd->dwSignature != HX_WINDOW_SIGNATURE || hWnd->pfnWndProc != &RemoteSend)
        return nullptr;
    return static_cast<const RemoteWindow*>(hWnd->pUserData);
}

wire::WireMessage Wire(std::uint32_t kind, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam)
{
    // dwReserved is always 0. wParam is widened to an unsigned 64-bit value and lParam to a signed
    // 64-bit value, whatever the process's pointer size.
    return {wire::kWireMagic, kind, uMsg, 0, static_cast<std::uint64_t>(wParam), static_cast<std::int64_t>(lParam)};
}

LRESULT RemoteSend(HWND hWnd, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam)
{
    const RemoteWindow* w = AsRemote(hWnd);
    LRESULT r = 0;
    // Waits for the answer with no time limit (-1). A failed delivery, or a handle that is not
    // remote, yields 0.
    if (w && !wire::Deliver(w->folder, w->nNumber, Wire(wire::kWireSend, uMsg, wParam, lParam), true, -1, &r))
        r = 0;
    return r;
}

void RemotePost(HWND hWnd, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam)
{
    // A post does not wait for an answer: the time-out bounds only the write. The result of
    // Deliver is dropped, so PostMessage reports true even when the delivery failed.
    if (const RemoteWindow* w = AsRemote(hWnd))
        wire::Deliver(w->folder, w->nNumber, Wire(wire::kWirePost, uMsg, wParam, lParam), false, kPostTimeoutMs,
                      nullptr);
}

HWND RemoteHandle(const std::string& folder, const wire::Entry& entry)
{
    RemoteTable& t = TheRemoteTable();
    std::lock_guard lock(t.mutex);
    // operator[] inserts an empty slot for a new key, and the slot is filled under the same lock.
    // Two threads that find the same window therefore share one object.
    auto& slot = t.windows[{folder, entry.nNumber}];
    if (!slot) {
        slot = std::make_unique<RemoteWindow>();
        slot->nNumber = entry.nNumber;
        slot->folder = folder;
        // The title is copied once. A later change to the entry's description does not reach this
        // handle, whose pszTitle points into this string.
        slot->title = entry.strTitle;
        HWND__& o = slot->object;
        o.pfnWndProc = &RemoteSend;
        o.pfnPost = &RemotePost;
        o.pszTitle = slot->title.c_str();
        o.pUserData = slot.get();
        o.dwSignature = HX_WINDOW_SIGNATURE;
    }
    return &slot->object;
}

// Unknown counts as alive. Only Dead fails, and Probe deletes the window's files when it finds a
// window dead.
bool RemoteAlive(const RemoteWindow& w) { return wire::Probe(w.folder, w.nNumber) != wire::Liveness::Dead; }

// A message to a window of another process that does not wait; nothing for a window of this process.
bool PostToRemote(HWND hWnd, std::uint32_t uMsg, WPARAM wParam)
{
    const RemoteWindow* w = AsRemote(hWnd);
    // For a window of this process nothing is delivered; the result only tells whether the handle
    // is valid.
    if (!w)
        return IsWindow(hWnd);
    return wire::Deliver(w->folder, w->nNumber, Wire(wire::kWirePost, uMsg, wParam, 0), false, kPostTimeoutMs, nullptr);
}

}  // namespace

// Held through m_pState, so the handle (the address of object) stays fixed even when the Window
// itself is moved.
struct Window::State {
    HWND__ object{};
    std::string title;
    WindowProcedure procedure;
};

static LRESULT DispatchToProcedure(HWND hWnd, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam)
{
    // pUserData was set by the constructor to this Window's State.
    auto* state = static_cast<Window::State*>(hWnd->pUserData);
    return state->procedure ? state->procedure(hWnd, uMsg, wParam, lParam) : 0;
}

Window::Window(std::string title, WindowProcedure procedure) : m_pState(std::make_unique<State>())
{
    m_pState->title = std::move(title);
    m_pState->procedure = std::move(procedure);
    HWND__& w = m_pState->object;
    w.pfnWndProc = &DispatchToProcedure;
    // A null post pointer makes PostMessage put the message on the registry queue instead.
    w.pfnPost = nullptr;
    w.pszTitle = m_pState->title.c_str();
    w.pUserData = m_pState.get();
    w.dwSignature = HX_WINDOW_SIGNATURE;
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    // The handle becomes visible to FindWindow only here, after every field above is set.
    r.windows.push_back(&w);
}

Window::~Window()
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    HWND hWnd = &m_pState->object;
    std::erase(r.windows, hWnd);
    // Pending posts to this window are dropped under the same lock, so DispatchPostedMessages
    // never takes one for it after this point.
    std::erase_if(r.queue, [hWnd](const PostedMessage& m) { return m.hWnd == hWnd; });
    hWnd->dwSignature = 0;
}

HWND Window::Handle() const { return &m_pState->object; }
const std::string& Window::Title() const { return m_pState->title; }

bool IsWindow(HWND hWnd)
{
    // Both kinds of handle always set a procedure, so a null one means the object was not made by
    // this code.
    if (hWnd == nullptr || hWnd->dwSignature != HX_WINDOW_SIGNATURE || hWnd->pfnWndProc == nullptr)
        return false;
    const RemoteWindow* w = AsRemote(hWnd);
    // A local window is valid on its signature alone. A remote one costs a connect attempt on
    // every call.
    return w == nullptr || RemoteAlive(*w);
}

LRESULT SendMessage(HWND hWnd, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam)
{
    if (!IsWindow(hWnd))
        return 0;
    // For a remote handle this is RemoteSend, which blocks with no time limit until the other
    // process answers.
    return hWnd->pfnWndProc(hWnd, uMsg, wParam, lParam);
}

bool PostMessage(HWND hWnd, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam)
{
    if (!IsWindow(hWnd))
        return false;
    // Only remote handles set pfnPost; local windows fall through to the queue.
    if (hWnd->pfnPost) {
        hWnd->pfnPost(hWnd, uMsg, wParam, lParam);
        return true;
    }
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.queue.push_back({hWnd, uMsg, wParam, lParam});
    return true;
}

std::size_t DispatchPostedMessages()
{
    std::size_t delivered = 0;
    Registry& r = TheRegistry();
    for (;;) {
        // Messages posted by procedures during this loop are delivered in the same call, because
        // it runs until the queue is empty.
        PostedMessage m;
        {
            std::lock_guard lock(r.mutex);
            if (r.queue.empty())
                return delivered;
            m = r.queue.front();
            r.queue.pop_front();
        }
        // Queued messages only ever name windows of the registry; a destroyed one took its messages along.
        SendMessage(m.hWnd, m.uMsg, m.wParam, m.lParam);
        ++delivered;
    }
}

std::uint32_t RegisterWindowMessage(const char* name)
{
    if (name == nullptr || *name == '\0')
        return 0;
    std::string key(name);
    // Names that differ only in letter case share one number.
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::toupper(c); });
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    if (auto it = r.messages.find(key); it != r.messages.end())
        return it->second;
    // The first new name gets 0xC000 and the third gets 0xC002. Once the range is used up, new
    // names get 0, while names already known are still found above.
    std::uint32_t number = kFirstRegisteredMessage + static_cast<std::uint32_t>(r.messages.size());
    if (number > kLastRegisteredMessage)
        return 0;
    r.messages.emplace(std::move(key), number);
    return number;
}

HWND FindWindow(const char* title)
{
    if (title == nullptr)
        return nullptr;
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        // Windows of this process are searched first and matched with case. Remote titles are
        // matched without case, newest first by llMadeNs.
        for (HWND hWnd : r.windows)
            if (hWnd->pszTitle != nullptr && std::string_view(hWnd->pszTitle) == title)
                return hWnd;
    }
    const std::string folder = wire::RegistryFolder();
    std::vector<wire::Entry> entries = wire::ListEntries(folder);
    std::sort(entries.begin(), entries.end(),
              [](const wire::Entry& a, const wire::Entry& b) { return a.llMadeNs > b.llMadeNs; });
    for (const wire::Entry& e : entries)
        if (::strcasecmp(e.strTitle.c_str(), title) == 0 && wire::Probe(folder, e.nNumber) != wire::Liveness::Dead)
            return RemoteHandle(folder, e);
    return nullptr;
}

bool SendMessageTimeout(HWND hWnd, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam, std::uint32_t fuFlags,
                        std::uint32_t uTimeoutMs, LRESULT* pResult)
{
    (void)fuFlags;  // a waiting sender here never handles other messages meanwhile, as SMTO_BLOCK asks
    if (!IsWindow(hWnd))
        return false;
    LRESULT r = 0;
    if (const RemoteWindow* w = AsRemote(hWnd)) {
        // Deliver takes an int, and a negative value means no limit. Without this clamp,
        // 0xFFFFFFFF would turn into -1 and wait forever, so it becomes 0x7FFFFFFF ms instead.
        const int nTimeout = uTimeoutMs > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(uTimeoutMs);
        if (!wire::Deliver(w->folder, w->nNumber, Wire(wire::kWireSend, uMsg, wParam, lParam), true, nTimeout, &r))
            return false;
    } else {
        // A window of this process is called directly on this thread, so the time-out does not
        // apply.
        r = hWnd->pfnWndProc(hWnd, uMsg, wParam, lParam);
    }
    if (pResult)
        *pResult = r;
    return true;
}

// ShowWindow, SetWindowPos and SetForegroundWindow reach only remote windows; for a local window
// they report validity and deliver nothing.
bool ShowWindow(HWND hWnd, int nCmdShow) { return PostToRemote(hWnd, WM_SHOWWINDOW, static_cast<WPARAM>(nCmdShow)); }

bool SetWindowPos(HWND hWnd, HWND hInsertAfter, int x, int y, int cx, int cy, std::uint32_t uFlags)
{
    (void)x, (void)y, (void)cx, (void)cy, (void)uFlags;  // only the z-order reaches the window
    // The handle travels as a number in wParam.
    return PostToRemote(hWnd, WM_WINDOWPOSCHANGED, reinterpret_cast<WPARAM>(hInsertAfter));
}

bool SetForegroundWindow(HWND hWnd) { return PostToRemote(hWnd, WM_ACTIVATEAPP, 1); }

std::uint32_t WindowNumber(HWND hWnd)
{
    if (const RemoteWindow* w = AsRemote(hWnd))
        return w->nNumber;
    // A local window's number is its truncated address. WindowFromNumber reads only registry
    // entries, so this number does not map back to the window.
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(hWnd));
}

HWND WindowFromNumber(std::uint32_t nNumber)
{
    const std::string folder = wire::RegistryFolder();
    wire::Entry entry;
    // Only the description file is required here; unlike FindWindow, this does not probe whether
    // the window is alive.
    if (!wire::ReadEntry(folder, nNumber, entry))
        return nullptr;
    return RemoteHandle(folder, entry);
}

std::string GetWindowTitle(HWND hWnd)
{
    // For a remote handle, IsWindow probes the socket before the cached title is returned.
    if (!IsWindow(hWnd) || hWnd->pszTitle == nullptr)
        return {};
    return hWnd->pszTitle;
}

}  // namespace platform::win
