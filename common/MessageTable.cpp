/*
 * Holds message texts keyed by element name, built from an XML file. LoadMessageTable lists the
 * children of Message, reads each child's Language attributes and Item elements into a
 * MessageEntry, then maps every key name to its position in m_Entries. Lookups go from m_KeyMap to
 * an index and then to the entry, so the map and the list are always rebuilt together.
 * GetMessageText picks the item by m_nLanguage, which PickSystemLanguage sets.
 */
#include "common/MessageTable.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "common/XmlDocument.h"
#include "platform/SystemInfo.h"

namespace {

// Decimal value of an attribute or text: leading digits only, 0 when there are none.
int DecimalValue(const std::string& s)
{
    errno = 0;
    // strtol skips leading white space, takes an optional sign and stops at the first non-digit,
    // so " 14pt" gives 14 and "" or "abc" gives 0.
    long v = std::strtol(s.c_str(), nullptr, 10);
    // Where long is wider than int, out-of-range values are clamped to the int limits instead of
    // being cut down.
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace

CMessageTable::~CMessageTable()
{
    m_KeyMap.clear();
    m_Entries.RemoveAll();
}

void CMessageTable::PickSystemLanguage()
{
    // Only 1028 and 2052 pick a Chinese slot; every other ID gives English, so the index stays
    // within the three item slots.
    switch (platform::GetSystemDefaultLangID()) {
    case 1028: m_nLanguage = kTraditionalChinese; break;
    case 2052: m_nLanguage = kSimplifiedChinese; break;
    default: m_nLanguage = kEnglish; break;
    }
}

bool CMessageTable::LoadMessageTable(const std::string& path)
{
    CXmlDocument xml;
    if (xml.Load(path) != 0)
        return false;

    // m_Path keeps its entries between calls, so it is rebuilt from empty before each read.
    xml.m_Path.RemoveAll();
    xml.m_Path.Add("Message");
    CSafeVector<std::string> keys;
    // GetChildCount counts child nodes of every kind, so a comment or text node under Message also
    // becomes a key, named "#comment" or "#text".
    int nKeys = xml.GetChildCount();
    for (int i = 0; i < nKeys; ++i) {
        std::string name;
        xml.GetChildName(i, name);
        keys.Add(name);
    }

    // The old table is emptied only after the file has loaded as XML, so a failed load leaves it
    // as it was.
    m_Entries.RemoveAll();
    m_KeyMap.clear();

    for (int k = 0; k < nKeys; ++k) {
        MessageEntry entry;
        xml.m_Path.RemoveAll();
        xml.m_Path.Add("Message");
        xml.m_Path.Add(keys.GetAt(k));
        xml.m_Path.Add("Language");

        CXmlNode node;
        node.Clear();
        xml.ReadNode(node);
        // A missing attribute reads as "", which gives 0: enable becomes false and value 0, not
        // the struct default of 2.
        entry.enable = DecimalValue(node.GetAttribute("Enable")) != 0;
        entry.value = DecimalValue(node.GetAttribute("Value"));

        xml.m_Path.Add("Item");
        // The path is now Message/<key>/Language/Item, four entries, so depth 4 counts the Item
        // siblings; ReadNodeAt and ReadChildOfNodeAt below rely on this count having been taken.
        int count = xml.CountNodesAtDepth(4);
        for (int j = 0; j < count; ++j) {
            CXmlNode item;
            item.Clear();
            xml.ReadNodeAt(j, item);
            int slot = DecimalValue(item.GetAttribute("Index"));

            CXmlNode size;
            size.Clear();
            // FontSize is appended only for the child read; RemoveAt(4) drops it again so the next
            // j sees the four-entry Item path.
            xml.m_Path.Add("FontSize");
            xml.ReadChildOfNodeAt(j, size);
            xml.m_Path.RemoveAt(4);

            // An Index outside 0..2 is ignored; a repeated Index overwrites the earlier item of
            // that slot.
            if (slot >= 0 && slot <= 2) {
                entry.item[slot].text = item.GetAttribute("Value");
                entry.item[slot].fontSize = DecimalValue(size.m_strText);
            }
        }
        m_Entries.Add(entry);
    }
    // With duplicate key names the later position wins, so the map points at the last entry of
    // that name.
    for (int k = 0; k < nKeys; ++k)
        m_KeyMap[keys.GetAt(k)] = k;
    return true;
}

bool CMessageTable::GetMessageText(const std::string& key, std::string& text) const
{
    const MessageEntry* entry = GetEntry(key);
    if (!entry)
        return false;
    text = entry->item[m_nLanguage].text;
    return true;
}

const MessageEntry* CMessageTable::GetEntry(const std::string& key) const
{
    auto it = m_KeyMap.find(key);
    // The pointer is into m_Entries and stays valid only until the table is loaded again.
    return it == m_KeyMap.end() ? nullptr : m_Entries.GetPointerAt(it->second);
}
