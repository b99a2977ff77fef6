// The system's part of the temporary folders (TempFolder.cpp), one backend per platform.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// True when no process `pid` runs. A process that exists, even one of another user (which may have
// taken over the ID), counts as alive.
bool ProcessEnded(std::uint32_t pid);

// What is at `path`, counted only when it belongs to this user and is no link.
enum class OwnEntry { None, File, Folder };
OwnEntry OwnEntryKind(const std::string& path);

}  // namespace platform
