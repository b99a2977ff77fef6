/*
 * Answers the system questions on POSIX from the environment, getifaddrs, getcwd and the file
 * system. GetUserStateFolder builds the state folder with MakeFolder0700 and MakeFolders0700,
 * which create folders with mode 0700 and accept an existing one on the terms each sets.
 */
#include "platform/SystemInfo.h"

#include <cerrno>
#include <cstdlib>
#include <ifaddrs.h>
#include <net/if.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Path.h"

namespace platform {
namespace {

const char* Env(const char* name)
{
    const char* v = std::getenv(name);
    // An empty value counts as unset, so an empty TMPDIR still gives "/tmp/".
    return v && *v ? v : nullptr;
}

bool MakeFolder0700(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) == 0)
        return true;
    // An existing entry is accepted only when lstat shows a real folder, not a link, owned by the
    // real user id.
    if (errno != EEXIST)
        return false;
    struct stat st { };
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// The folder with its missing parents, each one it makes private to the user.
bool MakeFolders0700(const std::string& path)
{
    // Each prefix ending before a '/' is made in turn, starting past the first character so the
    // root is skipped: "/a/b" tries "/a", then "/a/b"; a folder already there is accepted whoever
    // owns it.
    for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        const std::string part = path.substr(0, at);
        if (!IsDirectory(part) && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (at == std::string::npos)
            return IsDirectory(path);
    }
}

}  // namespace

std::uint16_t SystemLanguageId()
{
    // The first variable that is set decides, even when it names no listed locale: LC_ALL=C with
    // LANG=zh_TW gives 1033.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = Env(name))
            return LanguageIdFromLocale(v);
    return 1033;
}

std::uint32_t CurrentProcessId() { return static_cast<std::uint32_t>(::getpid()); }

bool HasNetworkConnection()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;
    bool bUp = false;
    for (const ifaddrs* p = list; p; p = p->ifa_next)
        if (p->ifa_addr && (p->ifa_flags & IFF_UP) && (p->ifa_flags & IFF_RUNNING) && !(p->ifa_flags & IFF_LOOPBACK))
            bUp = true;
    ::freeifaddrs(list);
    return bUp;
}

std::string GetTempFolder()
{
    const char* t = Env("TMPDIR");
    return WithTrailingSlash(t ? t : "/tmp");
}

std::string GetUserStateFolder()
{
    std::string base;
    // A relative XDG_STATE_HOME is no base: it would name a folder of whatever the current folder is.
    if (const char* x = Env("XDG_STATE_HOME"); x && x[0] == '/') {
        base = x;
        if (!MakeFolders0700(base))
            return {};
    } else {
        const char* home = Env("HOME");
        if (!home) {
            const passwd* pw = ::getpwuid(::getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        if (!home)
            return {};
        std::string local = JoinPath(home, ".local");
        std::string state = JoinPath(local, "state");
        // Under HOME, .local and state are each made private or must already be the user's own
        // real folder before halvorin is made inside.
        if (!MakeFolder0700(local) || !MakeFolder0700(state))
            return {};
        base = state;
    }
    std::string folder = JoinPath(base, "halvorin");
    if (!IsDirectory(base) || !MakeFolder0700(folder))
        return {};
    return folder;
}

std::string GetCurrentFolder()
{
    char buf[4096];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

bool GetEnvironmentText(const char* name, std::string& value)
{
    const char* v = std::getenv(name);
    if (!v)
        return false;
    value = v;
    return true;
}

}  // namespace platform
