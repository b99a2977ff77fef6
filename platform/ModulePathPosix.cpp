#include "platform/ModulePath.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace platform {

std::string GetExecutablePath()
{
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string GetModulePath(const void* address)
{
    Dl_info info{};
    if (!address || !::dladdr(address, &info) || !info.dli_fname || !*info.dli_fname)
        return {};
    std::string path = info.dli_fname;
    // The main program reports the name it was started with; make it absolute.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        path = real;
        std::free(real);
    }
    return path;
}

}  // namespace platform
