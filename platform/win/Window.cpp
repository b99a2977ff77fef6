/*
 * Implements in-process windows: each Window owns a heap-allocated State whose embedded HWND__
 * object is the handle, holding its title and procedure, and the object routes messages through
 * DispatchToProcedure. One registry under one mutex lists the live windows, the shared post queue
 * and the registered message names. Destroying a Window removes it from the list, drops its queued
 * messages and clears its signature so IsWindow rejects the handle. SendMessage calls the
 * procedure directly; PostMessage uses the window's post hook when it has one, else the shared
 * queue that DispatchPostedMessages drains one message at a time outside the lock.
 */
#include "platform/win/Window.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace platform::win {

namespace {

struct PostedMessage {
    HWND hWnd;
    std::uint32_t uMsg;
    WPARAM wParam;
    LPARAM lParam;
};

// Windows made through Window, the platform's post queue and the registered message names.
struct Registry {
    std::mutex mutex;
    std::vector<HWND> windows;
    std::deque<PostedMessage> queue;
    std::map<std::string, std::uint32_t> messages;
};

Registry& TheRegistry()
{
    // A function-local static, built on first use, even when that use comes from another static
    // initializer.
    static Registry registry;
    return registry;
}

// Registered numbers run from 0xC000 to 0xFFFF inclusive, which leaves room for 0x4000 names.
constexpr std::uint32_t kFirstRegisteredMessage = 0xC000;
constexpr std::uint32_t kLastRegisteredMessage = 0xFFFF;

}  // namespace

struct Window::State {
    HWND__ object{};
    std::string title;
    WindowProcedure procedure;
};

static LRESULT DispatchToProcedure(HWND hWnd, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam)
{
    auto* state = static_cast<Window::State*>(hWnd->pUserData);
    // A window made without a procedure answers every message with 0.
    return state->procedure ? state->procedure(hWnd, uMsg, wParam, lParam) : 0;
}

Window::Window(std::string title, WindowProcedure procedure) : m_pState(std::make_unique<State>())
{
    m_pState->title = std::move(title);
    m_pState->procedure = std::move(procedure);
    HWND__& w = m_pState->object;
    w.pfnWndProc = &DispatchToProcedure;
    // Windows made here have no post hook, so PostMessage puts their messages on the registry
    // queue.
    w.pfnPost = nullptr;
    // Points into State, which lives on the heap and is never moved, since Window cannot be
    // copied.
    w.pszTitle = m_pState->title.c_str();
    w.pUserData = m_pState.get();
    w.dwSignature = HX_WINDOW_SIGNATURE;
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.windows.push_back(&w);
}

Window::~Window()
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    HWND hWnd = &m_pState->object;
    std::erase(r.windows, hWnd);
    std::erase_if(r.queue, [hWnd](const PostedMessage& m) { return m.hWnd == hWnd; });
    // Done under the registry lock, so IsWindow turns false for this handle as soon as it leaves
    // the list.
    hWnd->dwSignature = 0;
}

HWND Window::Handle() const { return &m_pState->object; }
const std::string& Window::Title() const { return m_pState->title; }

bool IsWindow(HWND hWnd)
{
    return hWnd != nullptr && hWnd->dwSignature == HX_WINDOW_SIGNATURE && hWnd->pfnWndProc != nullptr;
}

LRESULT SendMessage(HWND hWnd, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam)
{
    if (!IsWindow(hWnd))
        return 0;
    return hWnd->pfnWndProc(hWnd, uMsg, wParam, lParam);
}

bool PostMessage(HWND hWnd, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam)
{
    if (!IsWindow(hWnd))
        return false;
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
    // Upper-cased so that "Foo" and "FOO" share one number.
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::toupper(c); });
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    if (auto it = r.messages.find(key); it != r.messages.end())
        return it->second;
    // Numbers follow the order of first registration and names are never removed: the third
    // distinct name gets 0xC002. Once 0x4000 names exist, every new name gets 0.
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
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    for (HWND hWnd : r.windows)
        if (hWnd->pszTitle != nullptr && std::string_view(hWnd->pszTitle) == title)
            return hWnd;
    return nullptr;
}

}  // namespace platform::win
