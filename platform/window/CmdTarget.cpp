/*
 * Gives CmdTarget the root message map, which has no entries and no base map, and finds a handler
 * along a chain of maps, from a class's own map down through each base map.
 */
#include "platform/window/CmdTarget.h"

namespace platform::win {

namespace {
const MessageMapEntry kCmdTargetEntries[] = {kEndOfMessageMap};
}  // namespace

const MessageMap* CmdTarget::GetThisMessageMap()
{
    static const MessageMap map = {nullptr, kCmdTargetEntries};
    return &map;
}

const MessageMapEntry* FindMessageEntry(const MessageMap* pMap, std::uint32_t nMessage, std::uint32_t nCode,
                                        std::uint32_t nId)
{
    // Follows each map's base until a map has none; the first match wins, so an entry in a derived
    // map hides one for the same message in a base map.
    for (; pMap; pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr) {
        // A map's entries end at the first one with a null pfn; a map with no entry array is
        // skipped.
        for (const MessageMapEntry* p = pMap->pEntries; p && p->pfn; ++p) {
            // Message and code must be equal and the id must lie in the inclusive range: an entry
            // for ids 100 to 105 matches id 103 but not 106.
            if (p->nMessage == nMessage && p->nCode == nCode && p->nId <= nId && nId <= p->nLastId)
                return p;
        }
    }
    return nullptr;
}

}  // namespace platform::win
