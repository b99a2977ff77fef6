// HID report descriptor parser: the short items of the HID class definition, enough to give the
// top-level collection's usage, the report lengths and the data items of each report type.
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "platform/hid/Hid.h"

namespace platform::hid {

namespace {

constexpr std::uint32_t kMaxReportBits = 4096 * 8;
constexpr std::size_t kMaxStack = 16;
constexpr std::size_t kMaxUsages = 1024;

struct Globals {
    std::uint16_t usagePage = 0;
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint8_t reportId = 0;
};

struct Locals {
    std::vector<std::uint32_t> usages;
    std::uint32_t usageMin = 0;
    std::uint32_t usageMax = 0;
    bool bMin = false;
    bool bMax = false;
    void Clear() { *this = Locals(); }
};

std::uint32_t Unsigned(const std::uint8_t* p, int n)
{
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}

// An extended usage (4 bytes) carries its own page in the high half.
std::uint16_t PageOf(std::uint32_t usage, int size, std::uint16_t page)
{
    return size == 4 ? static_cast<std::uint16_t>(usage >> 16) : page;
}

// One short item of the descriptor.
struct Item {
    int type = 0;  // 0 main, 1 global, 2 local
    int tag = 0;
    int size = 0;  // bytes of data: 0, 1, 2 or 4
    std::uint32_t value = 0;
};

// Reads the item at p[i] into item, i then after it; a long item is skipped whole and read as none.
// False when the descriptor ends inside the item.
bool ReadItem(const std::uint8_t* p, std::size_t n, std::size_t& i, std::optional<Item>& item)
{
    const std::uint8_t prefix = p[i];
    item.reset();
    if (prefix == 0xFE) {
        if (i + 2 >= n)
            return false;
        const std::size_t len = p[i + 1];
        if (i + 3 + len > n)
            return false;
        i += 3 + len;
        return true;
    }
    Item it;
    it.size = (prefix & 3) == 3 ? 4 : (prefix & 3);
    it.type = (prefix >> 2) & 3;
    it.tag = prefix >> 4;
    if (i + 1 + static_cast<std::size_t>(it.size) > n)
        return false;
    it.value = Unsigned(p + i + 1, it.size);
    i += 1 + it.size;
    item = it;
    return true;
}

// The state of a walk through the items, and what it finds.
class Parser {
public:
    // False for an item that breaks the descriptor's rules or the parser's bounds.
    bool Take(const Item& it)
    {
        switch (it.type) {
        case 0: return Main(it.tag, it.value);
        case 1: return Global(it.tag, it.value);
        case 2: return Local(it);
        default: return true;
        }
    }

    // The report lengths and item counts once every item was taken; false while a collection is open.
    bool Finish(PreparsedData& out)
    {
        if (depth != 0)
            return false;
        SetReportLengths();
        CountItems();
        out = std::move(result);
        return true;
    }

private:
    bool Global(int tag, std::uint32_t value)
    {
        switch (tag) {
        case 0: g.usagePage = static_cast<std::uint16_t>(value); break;
        case 7: g.reportSize = value; break;
        case 8:
            if (value == 0 || value > 255)
                return false;
            g.reportId = static_cast<std::uint8_t>(value);
            result.bNumberedReports = true;
            break;
        case 9: g.reportCount = value; break;
        case 10:
            if (stack.size() >= kMaxStack)
                return false;
            stack.push_back(g);
            break;
        case 11:
            if (stack.empty())
                return false;
            g = stack.back();
            stack.pop_back();
            break;
        default: break;
        }
        return true;
    }

    bool Local(const Item& it)
    {
        switch (it.tag) {
        case 0:
            if (l.usages.size() >= kMaxUsages)
                return false;
            l.usages.push_back(it.value);
            usagePages.push_back(PageOf(it.value, it.size, g.usagePage));
            break;
        case 1:
            l.usageMin = it.value;
            l.bMin = true;
            break;
        case 2:
            l.usageMax = it.value;
            l.bMax = true;
            break;
        default: break;
        }
        return true;
    }

    // A main item ends the local items before it, whatever it is.
    bool Main(int tag, std::uint32_t value)
    {
        bool bOk = true;
        if (tag == 10)
            bOk = OpenCollection();
        else if (tag == 12)
            bOk = CloseCollection();
        else if (tag == 8 || tag == 9 || tag == 11)  // input, output, feature
            bOk = DataItem(tag == 8 ? 0 : tag == 9 ? 1 : 2, value);
        l.Clear();
        usagePages.clear();
        return bOk;
    }

    // The first top-level collection's usage is the device's.
    bool OpenCollection()
    {
        if (depth == 0 && !bTopSeen) {
            bTopSeen = true;
            if (!l.usages.empty()) {
                result.caps.UsagePage = usagePages.front();
                result.caps.Usage = static_cast<std::uint16_t>(l.usages.front());
            }
        }
        return ++depth <= 64;
    }

    bool CloseCollection()
    {
        if (depth == 0)
            return false;
        --depth;
        return true;
    }

    // Counts the item's bits into its report; data (not constant padding) becomes an item of report type t.
    bool DataItem(int t, std::uint32_t value)
    {
        const std::uint64_t itemBits = static_cast<std::uint64_t>(g.reportSize) * g.reportCount;
        if (itemBits > kMaxReportBits)
            return false;
        std::uint32_t& total = bits[t][g.reportId];
        total += static_cast<std::uint32_t>(itemBits);
        if (total > kMaxReportBits)
            return false;
        if (!(value & 1) && itemBits > 0)
            result.items[t].push_back(DataCaps(value));
        return true;
    }

    ItemCaps DataCaps(std::uint32_t value) const
    {
        ItemCaps item;
        item.ReportID = g.reportId;
        item.IsButton = !(value & 2) || g.reportSize == 1;
        item.BitSize = static_cast<std::uint16_t>(g.reportSize);
        item.ReportCount = static_cast<std::uint16_t>(g.reportCount);
        item.UsagePage = g.usagePage;
        if (l.bMin && l.bMax) {
            item.IsRange = true;
            item.Usage = static_cast<std::uint16_t>(l.usageMin);
            item.UsageMax = static_cast<std::uint16_t>(l.usageMax);
        } else if (!l.usages.empty()) {
            item.UsagePage = usagePages.front();
            item.Usage = static_cast<std::uint16_t>(l.usages.front());
            item.UsageMax = item.Usage;
        }
        return item;
    }

    // The longest report of each type, with its report ID byte.
    void SetReportLengths()
    {
        std::uint16_t* lengths[3] = {&result.caps.InputReportByteLength, &result.caps.OutputReportByteLength,
                                     &result.caps.FeatureReportByteLength};
        for (int t = 0; t < 3; ++t) {
            std::uint32_t maxBytes = 0;
            for (std::uint32_t b : bits[t])
                maxBytes = std::max(maxBytes, (b + 7) / 8);
            *lengths[t] = static_cast<std::uint16_t>(maxBytes ? maxBytes + 1 : 0);
        }
    }

    void CountItems()
    {
        auto count = [&](int t, bool bButton) {
            std::uint16_t c = 0;
            for (const ItemCaps& item : result.items[t])
                c += item.IsButton == bButton;
            return c;
        };
        result.caps.NumberInputButtonCaps = count(0, true);
        result.caps.NumberInputValueCaps = count(0, false);
        result.caps.NumberOutputButtonCaps = count(1, true);
        result.caps.NumberOutputValueCaps = count(1, false);
        result.caps.NumberFeatureButtonCaps = count(2, true);
        result.caps.NumberFeatureValueCaps = count(2, false);
    }

    PreparsedData result;
    Globals g;
    std::vector<Globals> stack;
    Locals l;
    std::vector<std::uint16_t> usagePages;  // page of each local usage, parallel to l.usages
    std::array<std::array<std::uint32_t, 256>, 3> bits{};
    int depth = 0;
    bool bTopSeen = false;
};

}  // namespace

bool ParseReportDescriptor(const std::uint8_t* p, std::size_t n, PreparsedData& out)
{
    Parser parser;
    for (std::size_t i = 0; i < n;) {
        std::optional<Item> item;
        if (!ReadItem(p, n, i, item) || (item && !parser.Take(*item)))
            return false;
    }
    return parser.Finish(out);
}

}  // namespace platform::hid
