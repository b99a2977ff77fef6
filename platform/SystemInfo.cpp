/*
 * Resolves the language identifier: a test's override wins, then HALVORIN_LANGID, then the
 * system's own answer; LanguageIdFromLocale maps a locale name.
 */
#include "platform/SystemInfo.h"

#include <atomic>
#include <cstdlib>

namespace platform {
namespace {

std::atomic<std::uint16_t> g_langOverride{0};

}  // namespace

std::uint16_t LanguageIdFromLocale(std::string_view locale)
{
    // Codeset and modifier are cut first, so "zh_TW.UTF-8" matches "zh_TW" and gives 1028, while
    // "C" or "en_US" give 1033.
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
    const char* v = std::getenv("HALVORIN_LANGID");
    if (v && *v) {
        char* end = nullptr;
        // Base 0 also reads a leading 0 as octal; trailing text, 0 or a value above 0xFFFF falls
        // through to the system.
        unsigned long id = std::strtoul(v, &end, 0);
        if (end && *end == '\0' && id > 0 && id <= 0xFFFF)
            return static_cast<std::uint16_t>(id);
    }
    return SystemLanguageId();
}

void SetLanguageOverride(std::uint16_t langId) { g_langOverride.store(langId); }

}  // namespace platform
