// Element reads of the chip data's XML files through CXmlDocument paths.
//   decimal: the leading integer of the element text (0 when absent or not a number)
//   hex:     the leading hexadecimal number, 0x allowed (0 when absent)
#pragma once
#include "chipdb/ChipRecords.h"
#include "common/XmlDocument.h"
#include "platform/WinTypes.h"

#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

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

// ---- field tables ----------------------------------------------------------------------------------
// A record's fields as rows of {element path, number form, field}: one walker reads them all.

enum EXmlForm {
    kXmlDecimal,  // the leading integer
    kXmlFlag,     // the leading integer, stored as 0 or 1
    kXmlHex,      // the leading hexadecimal number
    kXmlText,     // the text as it stands (text fields only)
};

template <class R>
struct ChipXmlField {
    const char* path[3];  // element names under the walker's base; none: the base element itself
    EXmlForm form;
    std::variant<int R::*, DWORD R::*, BYTE R::*, std::string R::*, BYTE (R::*)[kOptionBytes]> field;
    const char* pszAttribute = nullptr;  // null: the element's text
    int nIndex = 0;                      // the element of an array field
};

// The value a form reads from a text; numbers are cut to the field's width where they are stored.
DWORD ParseXmlNumber(EXmlForm form, const std::string& text);
// The element that base + names lead to (node cleared first); names end at the first null.
BOOL ReadXmlNodeUnder(CXmlDocument& doc, ChipXmlPath base, const char* const (&names)[3], CXmlNode& node);

namespace chipxml_detail {
inline void Store(std::string& field, const std::string& text, EXmlForm, int) { field = text; }
inline void Store(BYTE (&field)[kOptionBytes], const std::string& text, EXmlForm form, int nIndex)
{
    field[nIndex] = static_cast<BYTE>(ParseXmlNumber(form, text));
}
template <class T>
void Store(T& field, const std::string& text, EXmlForm form, int)
{
    field = static_cast<T>(ParseXmlNumber(form, text));
}
}  // namespace chipxml_detail

// One row's value, from a node read already.
template <class R>
void StoreXmlField(R& record, const ChipXmlField<R>& row, const CXmlNode& node)
{
    const std::string text = row.pszAttribute ? node.GetAttribute(row.pszAttribute) : node.m_strText;
    std::visit([&](auto pField) { chipxml_detail::Store(record.*pField, text, row.form, row.nIndex); }, row.field);
}

// Every row, each from the element under `base` its path names (absent: empty text, so 0 or "").
template <class R, size_t N>
void ReadXmlFields(CXmlDocument& doc, ChipXmlPath base, R& record, const ChipXmlField<R> (&rows)[N])
{
    for (const ChipXmlField<R>& row : rows) {
        CXmlNode node;
        ReadXmlNodeUnder(doc, base, row.path, node);
        StoreXmlField(record, row, node);
    }
}
