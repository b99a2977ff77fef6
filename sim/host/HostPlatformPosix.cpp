#include "sim/host/HostPlatform.h"

#include <dlfcn.h>

#include <cstdlib>

namespace fs = std::filesystem;

namespace sim {

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    return args;
}

std::string DefaultDriverPath()
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return kDriverFileName;
    return (self.parent_path().parent_path() / "driver" / kDriverFileName).string();
}

fs::path PathOf(const std::string& text) { return fs::path(text); }

std::string TextOf(const fs::path& path) { return path.string(); }

bool ToIdeText(const std::string& text, std::string& ide)
{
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

bool SetEnvironment(const char* name, const std::string& value) { return ::setenv(name, value.c_str(), 1) == 0; }

void UseBinaryStandardStreams() { }

bool DriverLibrary::Open(const std::string& path, std::string& error)
{
    Close();
    m_hModule = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_hModule)
        return true;
    const char* reason = ::dlerror();
    error = reason ? reason : "unknown reason";
    return false;
}

void* DriverLibrary::Find(const char* name) const { return m_hModule ? ::dlsym(m_hModule, name) : nullptr; }

void DriverLibrary::Close()
{
    if (m_hModule)
        ::dlclose(m_hModule);
    m_hModule = nullptr;
}

}  // namespace sim
