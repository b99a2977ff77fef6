#include "platform/SystemInfo.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Path.h"

namespace platform {
namespace {

std::atomic<std::uint16_t> g_langOverride{0};

const char* Env(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

bool MakeFolder0700(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    struct stat st { };
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

}  // namespace

std::uint16_t LanguageIdFromLocale(std::string_view locale)
{
    std::string_view l = locale.substr(0, locale.find_first_of(".@"));
    struct Row {
        std::string_view name;
        std::uint16_t id;
    };
    static constexpr Row rows[] = {
        {"zh_TW", 1028}, {"zh_CN", 2052}, {"zh_HK", 3076}, {"zh_SG", 4100}, {"zh_MO", 5124},
    };
    for (const Row& r : rows)
        if (l == r.name)
            return r.id;
    return 1033;
}

std::uint16_t GetSystemDefaultLangID()
{
    if (std::uint16_t id = g_langOverride.load())
        return id;
    if (const char* v = Env("HALVORIN_LANGID")) {
        char* end = nullptr;
        unsigned long id = std::strtoul(v, &end, 0);
        if (end && *end == '\0' && id > 0 && id <= 0xFFFF)
            return static_cast<std::uint16_t>(id);
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = Env(name))
            return LanguageIdFromLocale(v);
    return 1033;
}

void SetLanguageOverride(std::uint16_t langId) { g_langOverride.store(langId); }

std::string GetTempFolder()
{
    const char* t = Env("TMPDIR");
    return WithTrailingSlash(t ? t : "/tmp");
}

std::string GetUserStateFolder()
{
    std::string base;
    if (const char* x = Env("XDG_STATE_HOME")) {
        base = x;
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

}  // namespace platform
