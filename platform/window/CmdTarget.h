// The framework's command target (CCmdTarget on Windows), as far as the driver's objects use it: the
// message-map query. A class's map lists the messages the class handles and leads to the map of its
// base class; FindMessageEntry looks a message up in a map and then in the maps of its bases. The
// driver's windows and dialogs take their messages through their own handlers (ui/Dialog.h), so
// nothing dispatches through these maps.
//
//   CmdTarget::GetThisMessageMap()       the end of every chain: no entries and no base
//   GetMessageMap()                      the map of the object's class
//   FindMessageEntry(map, msg, code, id) the first entry of the map, then of its bases, for that message
//                                        and notification code whose id range holds `id`; null when none
//
// A map's entries end with kEndOfMessageMap (no handler).
#pragma once
#include <cstdint>

namespace platform::win {

class CmdTarget;
using CmdHandler = void (CmdTarget::*)();

struct MessageMapEntry {
    std::uint32_t nMessage;
    std::uint32_t nCode;
    std::uint32_t nId;
    std::uint32_t nLastId;
    CmdHandler pfn;
};
inline constexpr MessageMapEntry kEndOfMessageMap = {0, 0, 0, 0, nullptr};

struct MessageMap {
    const MessageMap* (*pfnGetBaseMap)();  // null at the end of the chain
    const MessageMapEntry* pEntries;
};

class CmdTarget {
public:
    virtual ~CmdTarget() = default;

    static const MessageMap* GetThisMessageMap();
    virtual const MessageMap* GetMessageMap() const { return GetThisMessageMap(); }
};

const MessageMapEntry* FindMessageEntry(const MessageMap* pMap, std::uint32_t nMessage, std::uint32_t nCode,
                                        std::uint32_t nId);

}  // namespace platform::win
