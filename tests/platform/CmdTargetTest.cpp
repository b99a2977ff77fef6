// Message maps: the command target's map ends every chain, and a lookup walks from a class's map
// through its bases.
#include <gtest/gtest.h>

#include "platform/window/CmdTarget.h"

namespace {

using platform::win::CmdTarget;
using platform::win::MessageMap;
using platform::win::MessageMapEntry;

// Declares its own static map and returns it from the virtual GetMessageMap, so a lookup through a
// CmdTarget reference starts at the most derived class's map.
class CPage : public CmdTarget {
public:
    void OnApply() { }
    void OnRange() { }
    static const MessageMap* GetThisMessageMap();
    const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }
};

class CSubPage : public CPage {
public:
    void OnApply2() { }
    static const MessageMap* GetThisMessageMap();
    const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }
};

// Each entry holds a message, a notification code and an inclusive range of ids, then the handler;
// the second entry covers ids 200 to 209, which the 209 and 210 cases below pin down, and
// kEndOfMessageMap closes the list.
const MessageMapEntry kPageEntries[] = {
    {0x111, 0, 100, 100, static_cast<platform::win::CmdHandler>(&CPage::OnApply)},
    {0x111, 0, 200, 209, static_cast<platform::win::CmdHandler>(&CPage::OnRange)},
    platform::win::kEndOfMessageMap,
};
const MessageMapEntry kSubPageEntries[] = {
    {0x111, 0, 100, 100, static_cast<platform::win::CmdHandler>(&CSubPage::OnApply2)},
    platform::win::kEndOfMessageMap,
};

const MessageMap* CPage::GetThisMessageMap()
{
    // Built once on the first call; its base link is CmdTarget's own map, whose null pfnGetBaseMap
    // ends the chain.
    static const MessageMap map = {&CmdTarget::GetThisMessageMap, kPageEntries};
    return &map;
}

const MessageMap* CSubPage::GetThisMessageMap()
{
    // Links to CPage's map, so a lookup walks CSubPage, then CPage, then CmdTarget.
    static const MessageMap map = {&CPage::GetThisMessageMap, kSubPageEntries};
    return &map;
}

TEST(CmdTarget, TheCommandTargetsMapIsEmptyAndEndsTheChain)
{
    const CmdTarget target;
    const MessageMap* map = target.GetMessageMap();
    ASSERT_EQ(CmdTarget::GetThisMessageMap(), map);
    EXPECT_EQ(nullptr, map->pfnGetBaseMap);
    EXPECT_EQ(nullptr, map->pEntries[0].pfn);
    // Both the empty map and a null map give no entry.
    EXPECT_EQ(nullptr, platform::win::FindMessageEntry(map, 0, 0, 0));
    EXPECT_EQ(nullptr, platform::win::FindMessageEntry(nullptr, 0x111, 0, 100));
}

TEST(CmdTarget, LookupFindsTheClosestEntryThenTheBases)
{
    const CSubPage page;
    const CmdTarget& target = page;
    const MessageMap* map = target.GetMessageMap();
    ASSERT_EQ(CSubPage::GetThisMessageMap(), map);
    struct Case {
        unsigned message, code, id;
        const MessageMapEntry* found;
    };
    // The message and code must match as well as the id: changing either one finds nothing, even
    // for id 100.
    const Case cases[] = {
        {0x111, 0, 100, &kSubPageEntries[0]},  // the class's own entry hides its base's
        {0x111, 0, 200, &kPageEntries[1]},
        {0x111, 0, 209, &kPageEntries[1]},
        {0x111, 0, 210, nullptr},
        {0x111, 1, 100, nullptr},  // another notification code
        {0x112, 0, 100, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.found, platform::win::FindMessageEntry(map, c.message, c.code, c.id));
    }
}

}  // namespace
