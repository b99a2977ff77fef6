/*
 * Keeps two process-wide flags that are only set, never cleared; atomics let any thread read them
 * while the entry point sets them.
 */
#include "platform/ProcessEnd.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<bool> g_bProcessEnding{false};
std::atomic<bool> g_bLibraryUnloading{false};
}  // namespace

bool IsProcessEnding() { return g_bProcessEnding.load(); }
void MarkProcessEnding() { g_bProcessEnding.store(true); }
bool IsLibraryUnloading() { return g_bLibraryUnloading.load(); }
void MarkLibraryUnloading() { g_bLibraryUnloading.store(true); }

}  // namespace platform
