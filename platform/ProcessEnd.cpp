#include "platform/ProcessEnd.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<bool> g_bProcessEnding{false};
}

bool IsProcessEnding() { return g_bProcessEnding.load(); }
void MarkProcessEnding() { g_bProcessEnding.store(true); }

}  // namespace platform
