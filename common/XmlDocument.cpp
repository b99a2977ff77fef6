/*
 * Loads XML through pugixml and answers path queries that mimic the Windows DOM's node names. Each
 * query restarts from the document element and walks m_Path with Impl::Walk, whose mode decides
 * the behaviour. In first-match mode it descends into the first element of each name. In counting
 * and indexed modes it stops at targetDepth and counts the siblings there. CountNodesAtDepth sets
 * that depth, so indexed reads must follow it with a path of matching length. GetChildName instead
 * reads wherever the last walk left the current element.
 */
#include "common/XmlDocument.h"

#include <pugixml.hpp>

#include <vector>

#include "platform/Path.h"
#include "platform/TextFile.h"

namespace {

// The node name the Windows DOM reports for each kind of node.
std::string NodeName(const pugi::xml_node& node)
{
    switch (node.type()) {
    case pugi::node_element: return node.name();
    case pugi::node_pcdata: return "#text";
    case pugi::node_cdata: return "#cdata-section";
    case pugi::node_comment: return "#comment";
    // For elements and processing instructions, pugixml's name is the tag or target.
    case pugi::node_pi: return node.name();
    case pugi::node_declaration: return "xml";
    case pugi::node_doctype: return node.value();
    default: return {};
    }
}

bool NameIs(const pugi::xml_node& node, const std::string& name)
{
    switch (node.type()) {
    case pugi::node_element:
    // Other node kinds compare through NodeName, so a path entry "#text" or "#comment" matches
    // those nodes.
    case pugi::node_pi: return name == node.name();
    default: return name == NodeName(node);
    }
}

void CollectText(const pugi::xml_node& node, std::string& out)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            out += child.value();
        else if (child.type() == pugi::node_element)
            CollectText(child, out);
    }
}

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string TextContent(const pugi::xml_node& node)
{
    std::string text;
    if (node.type() == pugi::node_element)
        CollectText(node, text);
    else
        text = node.value();
    // Only leading and trailing blanks, tabs and line ends are trimmed: "  a b \n" gives "a b".
    std::size_t b = 0, e = text.size();
    while (b < e && IsXmlSpace(text[b]))
        ++b;
    while (e > b && IsXmlSpace(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

// Comments and processing instructions are kept as nodes, so they appear in child counts and
// names.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;

enum WalkMode { kFirstMatch = 0, kCounting = 1, kIndexed = 2 };

}  // namespace

struct CXmlDocument::Impl {
    pugi::xml_document doc;
    bool loaded = false;
    pugi::xml_node root;     // the document element
    pugi::xml_node current;  // the element whose child nodes form the current list
    // level counts the path entries matched so far. targetDepth is the level at which counting and
    // indexed walks stop descending and count same-named siblings. matchCount holds that count.
    int level = 0;
    int targetIndex = 0;
    int targetDepth = 0;
    int matchCount = 0;
    int walkMode = kFirstMatch;
    // GetChildName reads the current list by index; kept for the list GetChildCount last counted.
    pugi::xml_node listedParent;
    std::vector<pugi::xml_node> listed;

    int Finish(const pugi::xml_parse_result& r)
    {
        loaded = false;
        root = current = listedParent = pugi::xml_node();
        listed.clear();
        // A default-constructed pugixml result reports failure, so an empty or unreadable file
        // gives 2 as well.
        if (!r)
            return 2;
        root = doc.document_element();
        if (!root)
            return 3;
        loaded = true;
        current = root;
        return 0;
    }

    void Reset() { current = root; }

    // Walks the path from entry `level` on, as the current mode says.
    void Walk(const std::vector<std::string>& path)
    {
        while (level >= 0 && static_cast<std::size_t>(level) < path.size()) {
            const std::string& name = path[static_cast<std::size_t>(level)];
            bool seen = false;
            for (pugi::xml_node node = current.first_child(); node; node = node.next_sibling()) {
                if (!NameIs(node, name))
                    continue;
                if (!seen) {
                    seen = true;
                    ++level;
                }
                // At the target depth the node is counted and left, so current stays on the parent
                // of the counted siblings.
                if (walkMode != kFirstMatch && level == targetDepth) {
                    ++matchCount;
                    continue;
                }
                current = node;
                break;
            }
            // A walk stops once counting has found matches, when an entry is missing (level then
            // shows how far it got), or when the path is used up.
            if ((walkMode == kCounting && matchCount != 0) || !seen || static_cast<std::size_t>(level) == path.size())
                return;
        }
    }
};

void CXmlNode::Clear()
{
    m_strText.clear();
    m_Attributes.RemoveAll();
}

std::string CXmlNode::GetAttribute(const std::string& name) const
{
    int n = m_Attributes.GetSize();
    for (int i = 0; i < n; ++i) {
        const CXmlAttribute* a = m_Attributes.GetPointerAt(i);
        if (a && a->m_strName == name)
            return a->m_strValue;
    }
    return {};
}

CXmlDocument::CXmlDocument() : m_pImpl(std::make_unique<Impl>()) { }

CXmlDocument::~CXmlDocument() = default;

int CXmlDocument::Load(const std::string& path)
{
    std::string bytes;
    // An unreadable file goes on as zero bytes, which LoadFromMemory turns into result 2.
    if (!platform::ReadFileBytes(platform::ToNativePath(path), bytes))
        bytes.clear();
    return LoadFromMemory(bytes.data(), bytes.size());
}

int CXmlDocument::LoadFromMemory(const void* data, std::size_t size)
{
    if (!data || size == 0) {
        m_pImpl->doc.reset();
        return m_pImpl->Finish(pugi::xml_parse_result());
    }
    pugi::xml_parse_result r = m_pImpl->doc.load_buffer(data, size, kParseOptions, pugi::encoding_auto);
    return m_pImpl->Finish(r);
}

static std::vector<std::string> PathOf(const CSafeVector<std::string>& list)
{
    std::vector<std::string> path;
    int n = list.GetSize();
    path.reserve(static_cast<std::size_t>(n));
    // The index is always in range here, so the pointer is not null.
    for (int i = 0; i < n; ++i)
        path.push_back(*list.GetPointerAt(i));
    return path;
}

bool CXmlDocument::ReadNode(CXmlNode& out, bool childOfIndexed)
{
    Impl& d = *m_pImpl;
    if (!d.loaded || m_Path.GetSize() == 0)
        return false;
    std::vector<std::string> path = PathOf(m_Path);
    // The last entry is not walked; it names the element read from the current element's children.
    const std::string last = path.back();
    path.pop_back();
    d.Reset();
    d.level = 0;
    if (!path.empty())
        d.Walk(path);

    // For ReadNodeAt with Message/K/Language/Item after a depth-4 count, the three-entry prefix
    // descends normally and reaches level 3. The Item read then happens in the loop below.
    bool reached = static_cast<std::size_t>(d.level) == path.size();
    if (childOfIndexed) {
        bool entered = false;
        // With Item/FontSize after a depth-4 count, the walk stops at level 4 with current on
        // Language. This loop enters the index-th Item, and FontSize is then read from inside it.
        if (d.level >= 1) {
            const std::string& name = path[static_cast<std::size_t>(d.level - 1)];
            int count = 0;
            for (pugi::xml_node node = d.current.first_child(); node; node = node.next_sibling()) {
                if (!NameIs(node, name))
                    continue;
                if (count++ == d.targetIndex) {
                    d.walkMode = kFirstMatch;
                    d.current = node;
                    entered = true;
                    if (path.size() > static_cast<std::size_t>(d.level))
                        d.Walk(path);
                    break;
                }
            }
        }
        reached = entered && static_cast<std::size_t>(d.level) == path.size();
    }
    // Only the element the whole path leads to is read: a walk that stopped early must not find a
    // same-named element at another depth.
    if (!reached)
        return false;

    bool found = false;
    int occurrence = 0;
    for (pugi::xml_node node = d.current.first_child(); node; node = node.next_sibling()) {
        if (!NameIs(node, last))
            continue;
        found = true;
        // Outside indexed mode every match writes: the text ends as the last one's and the
        // attributes pile up. In indexed mode only occurrence targetIndex is written, but found is
        // still true when the index is past the last match.
        if (!(d.walkMode == kIndexed && occurrence != d.targetIndex)) {
            out.m_strText = TextContent(node);
            for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
                out.m_Attributes.Add(CXmlAttribute{a.name(), a.value()});
        }
        ++occurrence;
    }
    return found;
}

void CXmlDocument::ReadNodeText(std::string& out)
{
    CXmlNode node;
    int mode = m_pImpl->walkMode;
    // The read runs in first-match mode whatever mode is set, and the caller's mode is restored
    // afterwards.
    m_pImpl->walkMode = kFirstMatch;
    if (ReadNode(node))
        out = node.m_strText;
    m_pImpl->walkMode = mode;
}

int CXmlDocument::CountNodesAtDepth(int depth)
{
    Impl& d = *m_pImpl;
    if (!d.loaded)
        return 0;
    d.Reset();
    d.targetDepth = depth;
    d.matchCount = 0;
    d.level = 0;
    d.walkMode = kCounting;
    // The whole path is walked. Give a depth equal to its length, because a smaller one stops
    // descent early and counts a middle entry instead.
    d.Walk(PathOf(m_Path));
    d.walkMode = kFirstMatch;
    return d.matchCount;
}

void CXmlDocument::ReadNodeAt(int index, CXmlNode& out) { ReadIndexed(index, out, false); }

void CXmlDocument::ReadChildOfNodeAt(int index, CXmlNode& out) { ReadIndexed(index, out, true); }

void CXmlDocument::ReadIndexed(int index, CXmlNode& out, bool childOfIndexed)
{
    Impl& d = *m_pImpl;
    d.Reset();
    d.targetIndex = index;
    d.walkMode = kIndexed;
    ReadNode(out, childOfIndexed);
    d.walkMode = kFirstMatch;
}

int CXmlDocument::GetChildCount()
{
    Impl& d = *m_pImpl;
    d.listed.clear();
    d.listedParent = pugi::xml_node();
    if (!d.loaded)
        return 0;
    d.Reset();
    d.level = 0;
    d.walkMode = kFirstMatch;
    if (m_Path.GetSize() > 0)
        d.Walk(PathOf(m_Path));
    // The list is remembered with its parent so that GetChildName can tell whether it still fits
    // the current position.
    d.listedParent = d.current;
    for (pugi::xml_node node = d.current.first_child(); node; node = node.next_sibling())
        d.listed.push_back(node);
    return static_cast<int>(d.listed.size());
}

void CXmlDocument::GetChildName(int index, std::string& name)
{
    Impl& d = *m_pImpl;
    // If another query moved current since GetChildCount, the list is rebuilt from the new
    // position. Names then follow that position rather than the list that was counted.
    if (d.listedParent != d.current) {
        d.listed.clear();
        for (pugi::xml_node node = d.current.first_child(); node; node = node.next_sibling())
            d.listed.push_back(node);
        d.listedParent = d.current;
    }
    if (index >= 0 && static_cast<std::size_t>(index) < d.listed.size())
        name = NodeName(d.listed[static_cast<std::size_t>(index)]);
}
