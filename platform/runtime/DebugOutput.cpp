/*
 * Forwards debugger text to the system channel first and then to one replaceable listener. The
 * listener and its mutex sit in a static built on first use, and an environment variable can
 * preset a listener that writes to standard error.
 */
#include "platform/runtime/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform::win {

namespace {

struct Listener {
    std::mutex mutex;
    DebugOutputSink sink;
    Listener()
    {
        // The variable is read once, when the listener is first built, so a later change has no
        // effect.
        const char* target = std::getenv("HALVORIN_DEBUG_OUTPUT");
        if (target != nullptr && std::strcmp(target, "stderr") == 0)
            sink = [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); };
    }
};

// Built on first use, so the driver's objects may write from their constructors and destructors.
Listener& TheListener()
{
    static Listener listener;
    return listener;
}

}  // namespace

void OutputDebugString(const char* text)
{
    if (text == nullptr)
        return;
    detail::SystemDebugOutput(text);
    Listener& l = TheListener();
    std::lock_guard lock(l.mutex);
    if (l.sink)
        l.sink(text);
}

DebugOutputSink SetDebugOutputSink(DebugOutputSink sink)
{
    Listener& l = TheListener();
    std::lock_guard lock(l.mutex);
    // The swap leaves the replaced listener in sink for the caller, which is how ScopedDebugOutput
    // restores it.
    std::swap(l.sink, sink);
    return sink;
}

}  // namespace platform::win
