// The debugger output (what OutputDebugString writes on Windows): diagnostic text nobody sees unless
// a debugger listens.
//
//   platform::win::OutputDebugString(text)   hands the text to the system's debugger channel
//                                            (OutputDebugStringW on Windows; there is none elsewhere)
//                                            and to the listener, if any
//   ScopedDebugOutput capture(sink)           tests: a listener for the scope's lifetime
//   HALVORIN_DEBUG_OUTPUT=stderr              a listener that copies the text to the standard error
//
// Safe to call from any thread; the listener is called with a lock held, one text at a time.
#pragma once
#include <functional>
#include <string_view>

namespace platform::win {

using DebugOutputSink = std::function<void(std::string_view)>;

void OutputDebugString(const char* text);

namespace detail {
// The system's part: the text to a debugger that listens, where the system has such a channel.
void SystemDebugOutput(const char* text);
}  // namespace detail

// Installs `sink` (empty: none) and returns the one it replaces.
DebugOutputSink SetDebugOutputSink(DebugOutputSink sink);

class ScopedDebugOutput {
public:
    explicit ScopedDebugOutput(DebugOutputSink sink) : m_Previous(SetDebugOutputSink(std::move(sink))) { }
    ~ScopedDebugOutput() { SetDebugOutputSink(std::move(m_Previous)); }
    ScopedDebugOutput(const ScopedDebugOutput&) = delete;
    ScopedDebugOutput& operator=(const ScopedDebugOutput&) = delete;

private:
    DebugOutputSink m_Previous;
};

}  // namespace platform::win
