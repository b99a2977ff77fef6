// CXmlDocument: reads an XML file and finds elements by an element path.
//
// The path (m_Path, a list of element names) starts below the document element: entry 0 names a child
// of the document element, entry 1 a child of that, and so on. Callers fill it directly (RemoveAll, Add,
// RemoveAt, SetAt). Names compare exactly (case-sensitive). Each read starts from the document element
// (except GetChildName, which uses the position the last operation left) and leaves the path as it
// found it.
//
//   Load(path)              ('\\' or '/' in the path) 0 loaded; 1 no document object; 2 missing, empty or malformed file;
//                           3 no document element. Any non-zero result is a failure.
//   ReadNode(node)          the element the path names: its text and attributes go into `node` (not
//                           cleared first: call node.Clear()). Where several siblings carry the last
//                           name, the text is the last one's and the attributes of all are appended in
//                           document order. False, `node` untouched, when the path does not lead to
//                           such an element (also when a middle element is missing).
//   ReadNodeText(text)      the text of the element the path names; unchanged when there is none.
//   CountNodesAtDepth(n)    with n = path length: how many elements carry the last name under the
//                           first-matching elements of the entries before it.
//   ReadNodeAt(i, node)     after CountNodesAtDepth(path length): reads the i-th (0-based) such element.
//   ReadChildOfNodeAt(i, node)  with the path one entry longer than that depth: reads the element of the
//                           last name inside the i-th element at that depth.
//   GetChildCount()         the number of child nodes (of every kind) of the element the path names
//                           (the document element for an empty path; the deepest element reached when
//                           the path stops early); GetChildName(i, name) then names the i-th of them.
//
// Node model (as the Windows DOM gives it): element nodes carry their tag name, text nodes "#text",
// CDATA "#cdata-section", comments "#comment", processing instructions their target. Text made only of
// white space between elements is dropped. An element's text is the text of all its descendants,
// joined, with leading and trailing white space removed. Entities are decoded; attribute values have
// their tabs and line ends turned into blanks (write "&#10;" for a line end). Files are UTF-8 (or
// UTF-16/Latin-1 as declared); control bytes such as 0x01 in text are accepted.
#pragma once
#include <memory>
#include <string>

#include "common/SafeVector.h"

class CXmlAttribute {
public:
    std::string m_strName;
    std::string m_strValue;
};

class CXmlNode {
public:
    CXmlNode() { Clear(); }
    // Empties the text and the attributes; the name stays.
    void Clear();
    // The value of the first attribute with this name; "" when there is none.
    std::string GetAttribute(const std::string& name) const;

    std::string m_strName;  // not filled by CXmlDocument
    std::string m_strText;
    CSafeVector<CXmlAttribute> m_Attributes;
};

class CXmlDocument {
public:
    CXmlDocument();
    ~CXmlDocument();
    CXmlDocument(const CXmlDocument&) = delete;
    CXmlDocument& operator=(const CXmlDocument&) = delete;

    int Load(const std::string& path);
    // The same from bytes in memory (deciphered data need not touch the disk); same results as Load.
    int LoadFromMemory(const void* data, std::size_t size);

    bool ReadNode(CXmlNode& out, bool childOfIndexed = false);
    void ReadNodeText(std::string& out);
    int CountNodesAtDepth(int depth);
    void ReadNodeAt(int index, CXmlNode& out);
    void ReadChildOfNodeAt(int index, CXmlNode& out);
    int GetChildCount();
    void GetChildName(int index, std::string& name);

    CSafeVector<std::string> m_Path;

private:
    void ReadIndexed(int index, CXmlNode& out, bool childOfIndexed);

    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};
