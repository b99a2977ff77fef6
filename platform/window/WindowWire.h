// Windows that other processes may reach, and the wire to them: one registry folder per user, in which
// each published window has a listening Unix socket named by its 32-bit number ("%08x") and a
// description beside it ("%08x.win": process id, time of making, title). Only the owning user can
// enter the folder.
//
//   RegistryFolder()            HALVORIN_WINDOWS_DIR when set (tests give each run its own), else
//                               $XDG_RUNTIME_DIR/halvorin-windows, else /tmp/halvorin-windows-<uid>;
//                               made 0700 when missing; "" when it cannot be made, is not a folder of
//                               the user's own, or is open to others
//   ReadEntry(folder, n, entry) the description of window n; false when there is none
//   ListEntries(folder)         every described window
//   Probe(folder, n)            Alive: something listens; Dead: the socket is gone or refuses
//                               (the entry of a dead window is removed); Unknown: could not tell
//   Deliver(folder, n, msg, wait, timeoutMs, result)
//                               one message over the window's socket; with `wait`, its answer within
//                               the time-out (negative: no limit); false when it could not be delivered
//
// WireMessage is what travels: one record per connection; a send is answered with one LRESULT.
// Internal to platform/window: the rest of the code uses Window.h and PublishedWindow.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/WinHandles.h"

namespace platform::win::wire {

inline constexpr std::uint32_t kWireMagic = 0x4D57'5848u;  // "HXWM"
inline constexpr std::uint32_t kWirePost = 1;
inline constexpr std::uint32_t kWireSend = 2;

struct WireMessage {
    std::uint32_t dwMagic;
    std::uint32_t dwKind;
    std::uint32_t uMsg;
    std::uint32_t dwReserved;
    std::uint64_t wParam;
    std::int64_t lParam;
};
static_assert(sizeof(WireMessage) == 32);

struct Entry {
    std::uint32_t nNumber = 0;
    long nPid = 0;
    long long llMadeNs = 0;
    std::string strTitle;
};

std::string RegistryFolder();
std::string SocketPath(const std::string& folder, std::uint32_t nNumber);
std::string EntryPath(const std::string& folder, std::uint32_t nNumber);
bool ReadEntry(const std::string& folder, std::uint32_t nNumber, Entry& entry);
std::vector<Entry> ListEntries(const std::string& folder);

enum class Liveness { Alive, Dead, Unknown };
Liveness Probe(const std::string& folder, std::uint32_t nNumber);

bool Deliver(const std::string& folder, std::uint32_t nNumber, const WireMessage& message, bool bWait, int nTimeoutMs,
             LRESULT* pResult);

// Reads or writes exactly `n` bytes, retrying after signals; false on an error, an early end, or
// (for reads) when a receive time-out set on the socket passes.
bool ReadAll(int fd, void* buf, std::size_t n);
bool WriteAll(int fd, const void* buf, std::size_t n);

}  // namespace platform::win::wire
