// The form document layer: filling the build's template as the form generator does, read back by an
// outside reader; packages that are no document; the whitespace a round trip must keep.
#include <gtest/gtest.h>

#include "BurnTestSupport.h"
#include "QtpTestSupport.h"
#include "platform/TempFolder.h"
#include "platform/TextFile.h"
#include "platform/docx/WordDocument.h"
#include "platform/docx/ZipPackage.h"

namespace {

using platform::docx::PackagePart;
using platform::docx::WordDocument;

// The "foreign" case below, whose document names another namespace, is refused, so this exact
// declaration is what makes a part count as a word document.
constexpr char kNs[] = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// Wraps `body` in a document root carrying kNs and a body element, so a test can write a minimal
// word/document.xml with WritePackage.
std::string DocumentXml(const std::string& body)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document ") + kNs + "><w:body>" + body +
        "</w:body></w:document>";
}

TEST(QtpDocumentTest, FillsTheTemplateAsTheFormIsTypedAndKeepsEveryOtherPart)
{
    // The built template is copied and only the copy is filled, so ChangedParts can later compare
    // the result against the untouched original.
    platform::ScopedTempFolder tmp("hxqtp");
    const std::string form = tmp / "form.docx";
    ASSERT_TRUE(platform::CopyFileBytes(qtptest::BuiltTemplate(), form, false));

    WordDocument doc;
    ASSERT_TRUE(doc.Open(form)) << doc.Error();
    // A freshly opened document already has a selection; the first TypeText goes there and ends up
    // in front of the template's title.
    ASSERT_TRUE(doc.HasSelection());
    // The template has a single table: number 1 exists, number 2 does not.
    EXPECT_TRUE(doc.HasTable(1));
    EXPECT_FALSE(doc.HasTable(2));
    doc.TypeText("OZ51F20 ");
    // Rows and columns count from 1, since cell (1,1) reads back the template's first caption.
    const struct {
        int row, column;
        std::string typed;
    } cells[] = {
        {2, 2, "Ozmi <&> \"Ltd\""},
        {4, 1, "Label on dice tray:\nLOT 7\r\nLINE 3\rEND"},
        {6, 2, "\t5V\x01\x1F tab\x7F"},
        {6, 4, "bad \xFF\xC0\x80 utf8 \xE6\xB8\xAC"},
        {7, 5, ""},
        {11, 1, "Other:\n"},
    };
    for (const auto& c : cells) {
        ASSERT_TRUE(doc.SelectCell(1, c.row, c.column)) << c.row << "," << c.column;
        doc.TypeText(c.typed);
    }
    // A selected cell is replaced once; what follows goes in after the text typed before.
    ASSERT_TRUE(doc.SelectCell(1, 9, 1));
    // Both pieces land in cell (9,1) one after the other, and each "\r\n" reads back as "\n".
    doc.TypeText("01. ICE Mode:4-Wire\r\n");
    doc.TypeText("02. WDT:Enable\r\n");
    // Row 12 lies past the table, row 2 has no column 5 and table 2 does not exist, so each select
    // fails.
    EXPECT_FALSE(doc.SelectCell(1, 12, 1));
    EXPECT_FALSE(doc.SelectCell(1, 2, 5));
    EXPECT_FALSE(doc.SelectCell(2, 1, 1));
    // After the failed selects, Error names "(1,1)", the cell asked for in the last one.
    EXPECT_NE(std::string::npos, doc.Error().find("(1,1)"));
    ASSERT_TRUE(doc.Save()) << doc.Error();
    doc.Close();

    const qtptest::FormCells read = qtptest::ReadFormCells(form);
    ASSERT_TRUE(read.bRead);
    // The text typed at the opening selection is prefixed to the template's title.
    EXPECT_EQ("OZ51F20 QTP 訂單 / QTP Order Form", read.strTitle);
    // Cells that were never selected keep the template's own text.
    EXPECT_EQ("客戶 / Customer", read.At(1, 1));
    EXPECT_EQ("Ozmi <&> \"Ltd\"", read.At(2, 2));
    EXPECT_EQ("電話 / Phone", read.At(2, 3));
    // "\n", "\r\n" and a lone "\r" all read back as "\n".
    EXPECT_EQ("Label on dice tray:\nLOT 7\nLINE 3\nEND", read.At(4, 1));
    // The tab and 0x7F survive; 0x01 and 0x1F are dropped.
    EXPECT_EQ("\t5V tab\x7F", read.At(6, 2));
    // Each of the three bytes that are not valid UTF-8 becomes its own replacement character (EF
    // BF BD), while the valid sequence after them is kept.
    EXPECT_EQ("bad \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD utf8 \xE6\xB8\xAC", read.At(6, 4));
    EXPECT_EQ("", read.At(7, 5));
    EXPECT_EQ("01. ICE Mode:4-Wire\n02. WDT:Enable\n", read.At(9, 1));
    EXPECT_EQ("Other:\n", read.At(11, 1));
    EXPECT_EQ("需要燒保護 / Protection needed", read.At(7, 6));
    // ChangedParts must report nothing between the built template and the filled form, and the
    // package must still be well formed.
    EXPECT_TRUE(qtptest::ChangedParts(qtptest::BuiltTemplate(), form).empty());
    EXPECT_TRUE(qtptest::PackageIsWellFormed(form));

    // Typed text takes the character properties of the paragraph it lands in, and keeps its blanks.
    std::string xml;
    std::string error;
    ASSERT_TRUE(platform::docx::ReadPackagePart(form, "word/document.xml", xml, error));
    // The trailing blank of "OZ51F20 " is kept because its text element carries
    // xml:space="preserve".
    EXPECT_NE(std::string::npos, xml.find("<w:t xml:space=\"preserve\">OZ51F20 </w:t>"));
}

TEST(QtpDocumentTest, TypingKeepsFormattingAndWhitespaceOnlyTextSurvivesARoundTrip)
{
    platform::ScopedTempFolder tmp("hxqtp");
    const std::string path = tmp / "small.docx";
    const std::string body =
        "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>Title</w:t></w:r></w:p>"
        "<w:p><w:r><w:t xml:space=\"preserve\"> </w:t></w:r></w:p>";
    std::string error;
    ASSERT_TRUE(platform::docx::WritePackage(
        path, {{"word/document.xml", DocumentXml(body)}, {"other.bin", "\x01\x02"}}, error))
        << error;
    WordDocument doc;
    ASSERT_TRUE(doc.Open(path)) << doc.Error();
    // The "\n" splits the typing into two paragraphs, "A" and "B", inserted at the start of the
    // document.
    doc.TypeText("A\nB");
    ASSERT_TRUE(doc.Save()) << doc.Error();

    std::string xml;
    ASSERT_TRUE(platform::docx::ReadPackagePart(path, "word/document.xml", xml, error));
    const std::string center = "<w:pPr><w:jc w:val=\"center\"/></w:pPr>";
    const std::string bold = "<w:rPr><w:b/></w:rPr>";
    // Each new paragraph copies the centring and the bold run properties of the paragraph it lands
    // in, and "B" stays in front of the existing "Title" run.
    EXPECT_NE(std::string::npos,
              xml.find("<w:p>" + center + "<w:r>" + bold + "<w:t xml:space=\"preserve\">A</w:t></w:r></w:p><w:p>" +
                       center + "<w:r>" + bold + "<w:t xml:space=\"preserve\">B</w:t></w:r><w:r>" + bold +
                       "<w:t>Title</w:t>"))
        << xml;
    EXPECT_NE(std::string::npos, xml.find("<w:t xml:space=\"preserve\"> </w:t>")) << xml;
    std::string other;
    // A part the document layer does not touch must come back byte for byte.
    ASSERT_TRUE(platform::docx::ReadPackagePart(path, "other.bin", other, error));
    EXPECT_EQ("\x01\x02", other);
}

TEST(QtpDocumentTest, PackagesThatAreNoDocumentAreRefusedWithAReason)
{
    platform::ScopedTempFolder tmp("hxqtp");
    const struct {
        const char* name;
        // When `parts` is empty, a plain text file is written in place of a zip archive.
        std::vector<PackagePart> parts;  // empty: a plain text file
        const char* reason;
    } cases[] = {
        {"text", {}, "Not a zip archive"},
        {"nodoc", {{"word/styles.xml", "<x/>"}}, "no part word/document.xml"},
        {"badxml", {{"word/document.xml", "<w:document><w:body>"}}, "word/document.xml:"},
        {"foreign", {{"word/document.xml", "<w:document xmlns:w=\"urn:x\"><w:body/></w:document>"}}, "not a word"},
        {"huge", {{"word/document.xml", std::string(platform::docx::kMaxPackagePart + 1, ' ')}}, "too large"},
    };
    for (const auto& c : cases) {
        const std::string path = tmp / (std::string(c.name) + ".docx");
        std::string error;
        if (c.parts.empty())
            ASSERT_TRUE(platform::WriteFileBytes(path, "just text\n"));
        else
            ASSERT_TRUE(platform::docx::WritePackage(path, c.parts, error)) << error;
        WordDocument doc;
        EXPECT_FALSE(doc.Open(path)) << c.name;
        // A refused package leaves the document closed.
        EXPECT_FALSE(doc.IsOpen()) << c.name;
        EXPECT_NE(std::string::npos, doc.Error().find(c.reason)) << c.name << ": " << doc.Error();
        // Typing into a document that failed to open has no effect, and Save must still fail.
        doc.TypeText("nothing happens");
        EXPECT_FALSE(doc.Save()) << c.name;
    }
}

TEST(QtpDocumentTest, PackingTheSamePartsGivesTheSameBytes)
{
    platform::ScopedTempFolder tmp("hxqtp");
    const std::vector<PackagePart> parts = {{"[Content_Types].xml", "<Types/>"},
                                            {"word/document.xml", DocumentXml("")}};
    std::string error;
    ASSERT_TRUE(platform::docx::WritePackage(tmp / "a.docx", parts, error)) << error;
    ASSERT_TRUE(platform::docx::WritePackage(tmp / "b.docx", parts, error)) << error;
    // Writing the same parts twice must give byte-identical archives.
    EXPECT_EQ(burntest::ReadFile(tmp / "a.docx"), burntest::ReadFile(tmp / "b.docx"));
    EXPECT_TRUE(qtptest::PackageIsWellFormed(tmp / "a.docx"));
}

}  // namespace
