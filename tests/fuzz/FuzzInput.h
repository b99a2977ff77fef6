// Shared by the reader fuzz targets: one private folder per fuzz process, and the input placed in it as
// a file, for readers that take a path.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/TempFolder.h"

namespace fuzz {

// Removed with its contents when the process ends.
inline const std::string& Folder() { return platform::ProcessTempFolder(); }

inline std::string_view Bytes(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

// The input as the file `name` in the private folder; its path. Written plainly: the synced replace of
// WriteFileBytes would bound the fuzzer by the disk.
inline std::string InputFile(const std::string& name, std::string_view bytes)
{
    const std::string path = Folder() + "/" + name;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        __builtin_trap();
    return path;
}

}  // namespace fuzz
