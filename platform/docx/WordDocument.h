// A word-processing document (.docx) filled the way a word processor's automation fills it: a
// selection that is either an insertion point or a whole table cell, and text typed at it.
//
//   Open(path)             loads the document part; the selection is the insertion point at the start of
//                          the body's first paragraph (inside cell (1,1) when the body begins with a table)
//   HasTable(n)            the body has an n-th top-level table (1-based; nested tables do not count)
//   SelectCell(n, r, c)    selects the whole cell: row r of table n, cell c of that row, counting the
//                          cells a row holds (a cell spanning grid columns counts once); false when absent
//   TypeText(text)         a selected cell is replaced by the text (its properties kept); an insertion
//                          point gets the text inserted. Each line end (CR LF, CR or LF) starts a new
//                          paragraph with the properties of the one it split; TAB becomes a tab; other
//                          control characters are dropped and invalid UTF-8 becomes U+FFFD. New text takes
//                          the character properties of the text where the selection was made. Afterwards
//                          the selection is the insertion point just after the typed text.
//   Save()                 writes the document part back into the package (ZipPackage.h)
//   Close()                drops the document unsaved
// Failures leave a reason in Error().
#pragma once
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace platform::docx {

inline constexpr char kDocumentPart[] = "word/document.xml";

class WordDocument {
public:
    bool Open(const std::string& path);
    bool IsOpen() const { return !m_Body.empty(); }
    bool HasSelection() const { return !m_Para.empty() || !m_Cell.empty(); }
    bool HasTable(int table) const { return !Table(table).empty(); }
    bool SelectCell(int table, int row, int column);
    void TypeText(std::string_view text);
    bool Save();
    void Close();
    const std::string& Path() const { return m_strPath; }
    const std::string& Error() const { return m_strError; }

private:
    pugi::xml_node Table(int table) const;
    void SetPoint(pugi::xml_node para, pugi::xml_node after);
    void TakeRunProperties(pugi::xml_node para);
    void ReplaceSelectedCell();
    void InsertRun(std::string_view text);
    void SplitParagraph();

    std::string m_strPath;
    std::string m_strError;
    pugi::xml_document m_Doc;
    pugi::xml_node m_Body;
    // Selection: a whole cell, or a point in a paragraph after m_After (null: at the paragraph's start).
    pugi::xml_node m_Cell;
    pugi::xml_node m_Para;
    pugi::xml_node m_After;
    // Character properties new text takes (a copy of a w:rPr, or nothing).
    pugi::xml_document m_RunProps;
};

}  // namespace platform::docx
