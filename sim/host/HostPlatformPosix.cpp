/*
 * POSIX versions of the host's platform helpers. They gather the program's arguments, find the
 * driver's default place from the executable's own path, and normalize and probe paths through
 * std::filesystem. They also read whole files, get and set environment variables, and load the
 * driver library with dlopen and dlsym. Text is UTF-8 on both sides, so the IDE-text conversion
 * copies its input unchanged and the standard-stream setup does nothing.
 */
#include "sim/host/HostPlatform.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace sim {

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    std::vector<std::string> args;
    // Counting starts at 1, so the program's own name is left out.
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    return args;
}

std::string DefaultDriverPath()
{
    std::error_code ec;
    // /proc/self/exe links to the running executable. The driver is looked for under its
    // grandparent folder, so /opt/x/bin/host gives /opt/x/driver/ followed by kDriverFileName.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return kDriverFileName;
    return (self.parent_path().parent_path() / "driver" / kDriverFileName).string();
}

fs::path PathOf(const std::string& text) { return fs::path(text); }

std::string TextOf(const fs::path& path) { return path.string(); }

std::string AbsolutePath(const std::string& text)
{
    std::error_code ec;
    // An empty text means the current directory. lexically_normal folds "." and ".." without
    // touching the disk, but it leaves "a/b/" with an empty filename.
    fs::path path = fs::absolute(text.empty() ? fs::current_path(ec) : PathOf(text), ec).lexically_normal();
    if (path.has_relative_path() && path.filename().empty())
        path = path.parent_path();
    return TextOf(path);
}

PathKind KindOf(const std::string& path)
{
    std::error_code ec;
    const fs::file_status status = fs::status(PathOf(path), ec);
    // Any error, such as a missing path or a refused permission, reads as None.
    if (ec || !fs::exists(status))
        return PathKind::None;
    return fs::is_directory(status) ? PathKind::Folder : PathKind::File;
}

std::vector<std::string> FileTitlesIn(const std::string& folder, const std::string& extension)
{
    std::vector<std::string> titles;
    std::error_code ec;
    // If the folder cannot be opened, ec is set and the loop never runs, so the list is empty. The
    // extension must include its dot, as path::extension returns it.
    for (const auto& entry : fs::directory_iterator(PathOf(folder), ec))
        if (entry.is_regular_file(ec) && entry.path().extension() == extension)
            titles.push_back(TextOf(entry.path().stem()));
    // The titles are sorted so their order does not depend on the order the directory lists them
    // in.
    std::sort(titles.begin(), titles.end());
    return titles;
}

bool ReadWholeFile(const std::string& path, std::string& text)
{
    std::ifstream in(PathOf(path), std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A stream that failed to open has failbit set, so it is neither good nor at eof, and the
    // result is false.
    return in.good() || in.eof();
}

bool ToIdeText(const std::string& text, std::string& ide)
{
    // POSIX IDE text is the same bytes, so this conversion cannot fail.
    ide = text;
    return true;
}

std::string FromIdeText(const char* ide) { return ide ? ide : ""; }

bool GetEnvironment(const char* name, std::string& value)
{
    const char* text = std::getenv(name);
    if (!text)
        return false;
    value = text;
    return true;
}

// The last argument 1 overwrites a value the variable already has.
bool SetEnvironment(const char* name, const std::string& value) { return ::setenv(name, value.c_str(), 1) == 0; }

void UseBinaryStandardStreams() { }

bool DriverLibrary::Open(const std::string& path, std::string& error)
{
    // Any library opened earlier is released first, so one object holds at most one handle.
    Close();
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than at a
    // later call. RTLD_LOCAL keeps the driver's symbols out of the global namespace.
    m_hModule = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_hModule)
        return true;
    const char* reason = ::dlerror();
    error = reason ? reason : "unknown reason";
    return false;
}

// The result is null when nothing is open or when the library has no such symbol.
void* DriverLibrary::Find(const char* name) const { return m_hModule ? ::dlsym(m_hModule, name) : nullptr; }

void DriverLibrary::Close()
{
    if (m_hModule)
        ::dlclose(m_hModule);
    m_hModule = nullptr;
}

}  // namespace sim
