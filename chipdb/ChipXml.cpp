/*
 * Path-based reads of a CXmlDocument. Each read first replaces doc.m_Path with the given names,
 * because the document reads whatever path it holds. The text is then parsed as decimal or hex, or
 * nodes are counted and indexed. CountXmlNodes must set the path that ReadXmlNodeAt and
 * ReadXmlChildAt then index into, and both of them set it again themselves.
 */
#include "chipdb/ChipXml.h"

#include "chipdb/ChipKeyFile.h"

void SetXmlPath(CXmlDocument& doc, ChipXmlPath path)
{
    doc.m_Path.RemoveAll();
    for (const std::string& name : path)
        doc.m_Path.Add(name);
}

BOOL ReadXmlNode(CXmlDocument& doc, ChipXmlPath path, CXmlNode& node)
{
    SetXmlPath(doc, path);
    node.Clear();
    return doc.ReadNode(node) ? TRUE : FALSE;
}

std::string ReadXmlText(CXmlDocument& doc, ChipXmlPath path)
{
    CXmlNode node;
    return ReadXmlNode(doc, path, node) ? node.m_strText : std::string();
}

int ReadXmlDecimal(CXmlDocument& doc, ChipXmlPath path) { return ParseLeadingInt(ReadXmlText(doc, path).c_str()); }

DWORD ReadXmlHex(CXmlDocument& doc, ChipXmlPath path) { return ParseLeadingNumber(ReadXmlText(doc, path).c_str(), 16); }

int CountXmlNodes(CXmlDocument& doc, ChipXmlPath path)
{
    SetXmlPath(doc, path);
    // The depth is the number of names given; for example, {"Chips", "Chip"} counts at depth 2.
    return doc.CountNodesAtDepth(static_cast<int>(path.size()));
}

void ReadXmlNodeAt(CXmlDocument& doc, ChipXmlPath path, int nIndex, CXmlNode& node)
{
    SetXmlPath(doc, path);
    node.Clear();
    doc.ReadNodeAt(nIndex, node);
}

void ReadXmlChildAt(CXmlDocument& doc, ChipXmlPath path, const std::string& strChild, int nIndex, CXmlNode& node)
{
    SetXmlPath(doc, path);
    // The child name goes after the whole path, so the document reads that child inside the
    // index-th match.
    doc.m_Path.Add(strChild);
    node.Clear();
    doc.ReadChildOfNodeAt(nIndex, node);
}

DWORD ParseXmlNumber(EXmlForm form, const std::string& text)
{
    switch (form) {
    case kXmlHex: return ParseLeadingNumber(text.c_str(), 16);
    // Any nonzero leading integer becomes 1, so "5" stores 1; kXmlText and kXmlDecimal both fall
    // to the plain integer.
    case kXmlFlag: return ParseLeadingInt(text.c_str()) ? 1 : 0;
    default: return static_cast<DWORD>(ParseLeadingInt(text.c_str()));
    }
}

BOOL ReadXmlNodeUnder(CXmlDocument& doc, ChipXmlPath base, const char* const (&names)[3], CXmlNode& node)
{
    SetXmlPath(doc, base);
    for (const char* pszName : names) {
        // A null ends the names, so {"A", nullptr, "B"} adds only "A".
        if (!pszName)
            break;
        doc.m_Path.Add(pszName);
    }
    node.Clear();
    return doc.ReadNode(node) ? TRUE : FALSE;
}

BOOL HasXmlAttribute(const CXmlNode& node, const std::string& strName)
{
    for (int i = 0; i < node.m_Attributes.GetSize(); ++i) {
        const CXmlAttribute* pAttr = node.m_Attributes.GetPointerAt(i);
        if (pAttr && pAttr->m_strName == strName)
            return TRUE;
    }
    return FALSE;
}
