// Element reads of the chip data's XML files through CXmlDocument paths.
//   decimal: the leading integer of the element text (0 when absent or not a number)
//   hex:     the leading hexadecimal number, 0x allowed (0 when absent)
#pragma once
#include "common/XmlDocument.h"
#include "platform/WinTypes.h"

#include <initializer_list>
#include <string>

using ChipXmlPath = std::initializer_list<std::string>;

void SetXmlPath(CXmlDocument& doc, ChipXmlPath path);
// The element the path names (node cleared first); FALSE when there is none.
BOOL ReadXmlNode(CXmlDocument& doc, ChipXmlPath path, CXmlNode& node);
std::string ReadXmlText(CXmlDocument& doc, ChipXmlPath path);
int ReadXmlDecimal(CXmlDocument& doc, ChipXmlPath path);
DWORD ReadXmlHex(CXmlDocument& doc, ChipXmlPath path);
// The number of elements the whole path names (the last name, under the first matches before it).
int CountXmlNodes(CXmlDocument& doc, ChipXmlPath path);
// After CountXmlNodes(path): the index-th of them.
void ReadXmlNodeAt(CXmlDocument& doc, ChipXmlPath path, int nIndex, CXmlNode& node);
// After CountXmlNodes(path): the child element of that name inside the index-th of them.
void ReadXmlChildAt(CXmlDocument& doc, ChipXmlPath path, const std::string& strChild, int nIndex, CXmlNode& node);
BOOL HasXmlAttribute(const CXmlNode& node, const std::string& strName);
