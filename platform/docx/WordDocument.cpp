/*
 * Edits a .docx's main part with pugixml. Open reads word/document.xml from the package, checks
 * its root, and places the selection at the first paragraph. The selection is either a whole cell
 * (m_Cell) or a point after m_After in m_Para. TypeText replaces a selected cell with one empty
 * paragraph, cleans the text, then inserts a run per line with SplitParagraph between lines, each
 * step moving the point on. Save serialises the tree and writes it back through
 * ReplacePackagePart.
 */
#include "platform/docx/WordDocument.h"

#include <cstring>

#include "platform/docx/ZipPackage.h"

namespace platform::docx {

namespace {

constexpr char kWordNamespace[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Gathers pugixml's output into one string for Save.
struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
};

// Encodes one code point in 1 to 4 bytes; U+00E9 becomes 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9. It
// is only fed values NextCodePoint produced.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// One code point from `s` at `i` (advanced past it); U+FFFD for a byte that starts no well-formed
// sequence (then only that byte is consumed).
char32_t NextCodePoint(std::string_view s, std::size_t& i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t c = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
        ++i;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        extra = 1, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, c = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    // A sequence cut off by the end of the text: size 2, i 0 and 2 extra bytes need index 2, so
    // U+FFFD.
    if (i + extra >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // Overlong forms (C0 80 decodes to 0, below 0x80), values past U+10FFFF and surrogates are
    // refused; only the lead byte is consumed, so the rest are read again on their own.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += 1 + extra;
    return c;
}

// Text an XML document can hold: well-formed UTF-8 without the control characters XML 1.0 forbids
// (TAB, CR and LF stay for the caller to turn into tabs and paragraphs).
std::string XmlSafeText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = NextCodePoint(text, i);
        // Drops control characters other than TAB, CR and LF, and the noncharacters U+FFFE and
        // U+FFFF; U+FFFD replacements stay.
        if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0xFFFE || c == 0xFFFF)
            continue;
        AppendUtf8(out, c);
    }
    return out;
}

bool IsNamed(pugi::xml_node n, const char* name) { return std::strcmp(n.name(), name) == 0; }

// Counts from 1; n below 1, too few children or a null parent give a null node, so chained calls
// stay null.
pugi::xml_node NthChild(pugi::xml_node parent, const char* name, int n)
{
    if (n < 1)
        return {};
    for (pugi::xml_node c = parent.child(name); c; c = c.next_sibling(name))
        if (--n == 0)
            return c;
    return {};
}

pugi::xml_node FirstParagraph(pugi::xml_node under)
{
    // find_node searches all descendants in document order, so a body that begins with a table
    // yields the first cell's first paragraph.
    return under.find_node([](pugi::xml_node n) { return IsNamed(n, "w:p"); });
}

}  // namespace

bool WordDocument::Open(const std::string& path)
{
    Close();
    std::string xml;
    if (!ReadPackagePart(path, kDocumentPart, xml, m_strError))
        return false;
    // parse_ws_pcdata_single keeps a whitespace-only text that is its element's only child, such
    // as a single space in w:t; parse_declaration keeps the declaration so Save writes it back.
    const auto options = pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_declaration;
    const pugi::xml_parse_result parsed = m_Doc.load_buffer(xml.data(), xml.size(), options, pugi::encoding_utf8);
    if (!parsed) {
        m_strError = path + ": " + kDocumentPart + ": " + parsed.description();
        m_Doc.reset();
        return false;
    }
    const pugi::xml_node root = m_Doc.document_element();
    // The namespace must be bound to the literal prefix "w" on the root; another prefix for it is
    // refused.
    if (!IsNamed(root, "w:document") || std::strcmp(root.attribute("xmlns:w").value(), kWordNamespace) != 0 ||
        !root.child("w:body")) {
        m_strError = path + ": not a word-processing document";
        m_Doc.reset();
        return false;
    }
    m_strPath = path;
    m_Body = root.child("w:body");
    // A body without any paragraph opens with no selection, and TypeText then does nothing until a
    // cell is selected.
    if (const pugi::xml_node p = FirstParagraph(m_Body)) {
        SetPoint(p, {});
        TakeRunProperties(p);
    }
    return true;
}

pugi::xml_node WordDocument::Table(int table) const
{
    return m_Body ? NthChild(m_Body, "w:tbl", table) : pugi::xml_node();
}

bool WordDocument::SelectCell(int table, int row, int column)
{
    // Counts only w:tc elements directly under the row; a missing table or row gives a null cell.
    const pugi::xml_node cell = NthChild(NthChild(Table(table), "w:tr", row), "w:tc", column);
    if (!cell) {
        m_strError = "table " + std::to_string(table) + " has no cell (" + std::to_string(row) + "," +
            std::to_string(column) + ")";
        return false;
    }
    m_Cell = cell;
    // The cell alone is now the selection; its contents change only when TypeText runs.
    m_Para = m_After = {};
    TakeRunProperties(FirstParagraph(cell));
    return true;
}

void WordDocument::SetPoint(pugi::xml_node para, pugi::xml_node after)
{
    m_Cell = {};
    m_Para = para;
    m_After = after;
}

// Takes the first run's w:rPr, else the paragraph mark's; it is copied into its own document so it
// outlives edits to the cell it came from.
void WordDocument::TakeRunProperties(pugi::xml_node para)
{
    m_RunProps.reset();
    pugi::xml_node props;
    for (pugi::xml_node r = para.child("w:r"); r && !props; r = r.next_sibling("w:r"))
        props = r.child("w:rPr");
    if (!props)
        props = para.child("w:pPr").child("w:rPr");
    if (props)
        m_RunProps.append_copy(props);
}

// Keeps w:tcPr and the first paragraph's w:pPr; every other child, nested tables included, goes,
// leaving one paragraph with those properties and the point at its start.
void WordDocument::ReplaceSelectedCell()
{
    pugi::xml_node cell = m_Cell;
    pugi::xml_document paraProps;
    if (const pugi::xml_node pPr = cell.child("w:p").child("w:pPr"))
        paraProps.append_copy(pPr);
    for (pugi::xml_node c = cell.first_child(); c;) {
        const pugi::xml_node next = c.next_sibling();
        if (!IsNamed(c, "w:tcPr"))
            cell.remove_child(c);
        c = next;
    }
    pugi::xml_node p = cell.append_child("w:p");
    if (paraProps.first_child())
        p.append_copy(paraProps.first_child());
    SetPoint(p, {});
}

void WordDocument::InsertRun(std::string_view text)
{
    if (text.empty())
        return;
    pugi::xml_node run;
    // After the point's run, else after w:pPr, which must stay first in a paragraph, else at the
    // start.
    if (m_After)
        run = m_Para.insert_child_after("w:r", m_After);
    else if (const pugi::xml_node pPr = m_Para.child("w:pPr"))
        run = m_Para.insert_child_after("w:r", pPr);
    else
        run = m_Para.prepend_child("w:r");
    if (m_RunProps.first_child())
        run.append_copy(m_RunProps.first_child());
    std::size_t start = 0;
    // "a\tb" gives w:t "a", w:tab, w:t "b"; a lone "\t" gives just w:tab. xml:space="preserve"
    // keeps leading and trailing spaces.
    while (start <= text.size()) {
        const std::size_t tab = text.find('\t', start);
        const std::string_view piece =
            text.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
        if (!piece.empty()) {
            pugi::xml_node t = run.append_child("w:t");
            t.append_attribute("xml:space") = "preserve";
            t.text().set(std::string(piece).c_str());
        }
        if (tab == std::string_view::npos)
            break;
        run.append_child("w:tab");
        start = tab + 1;
    }
    // The point moves after the new run so further text follows it.
    m_After = run;
}

void WordDocument::SplitParagraph()
{
    pugi::xml_node next = m_Para.parent().insert_child_after("w:p", m_Para);
    const pugi::xml_node pPr = m_Para.child("w:pPr");
    if (pPr)
        next.append_copy(pPr);
    // Everything after the point moves to the new paragraph: after m_After, else after w:pPr, else
    // all children.
    pugi::xml_node moving = m_After ? m_After.next_sibling() : (pPr ? pPr.next_sibling() : m_Para.first_child());
    while (moving) {
        const pugi::xml_node after = moving.next_sibling();
        next.append_move(moving);
        moving = after;
    }
    SetPoint(next, {});
}

void WordDocument::TypeText(std::string_view text)
{
    if (!IsOpen() || !HasSelection())
        return;
    if (m_Cell)
        ReplaceSelectedCell();
    const std::string safe = XmlSafeText(text);
    std::size_t start = 0;
    // "a\r\nb" inserts "a", splits, skips the LF and inserts "b"; a lone CR or LF splits once.
    // Text ending in a line end leaves the new paragraph empty, since an empty run is not
    // inserted.
    for (std::size_t i = 0; i < safe.size(); ++i) {
        if (safe[i] != '\r' && safe[i] != '\n')
            continue;
        InsertRun(std::string_view(safe).substr(start, i - start));
        SplitParagraph();
        if (safe[i] == '\r' && i + 1 < safe.size() && safe[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    InsertRun(std::string_view(safe).substr(start));
}

bool WordDocument::Save()
{
    if (!IsOpen()) {
        m_strError = "no document";
        return false;
    }
    StringWriter writer;
    // format_raw adds no indentation or line breaks, so text content is written back unchanged.
    m_Doc.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return ReplacePackagePart(m_strPath, kDocumentPart, writer.text, m_strError);
}

void WordDocument::Close()
{
    m_Doc.reset();
    m_RunProps.reset();
    // m_strError is left as it was.
    m_Body = m_Cell = m_Para = m_After = {};
    m_strPath.clear();
}

}  // namespace platform::docx
