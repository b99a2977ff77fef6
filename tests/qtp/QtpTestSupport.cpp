/*
 * Reads filled QTP forms back through an external Python reader and checks packages with
 * command-line tools. ReadFormCells runs the reader in "cells" mode and parses its output: a
 * "title " line fills the title, and every other line is "row column text" stored in a map keyed
 * by (row, column). ChangedParts runs "parts" mode on two packages and keeps every line that does
 * not start with "same ". PackageIsWellFormed needs unzip and xmllint, and ReadFormCells needs
 * python3.
 */
#include "QtpTestSupport.h"

#include <sstream>

#include "BurnTestSupport.h"
#include "RunTool.h"

namespace qtptest {

namespace {

// The reader script in the source tree, shared by ReadFormCells and ChangedParts.
const std::string kReader = std::string(HX_SOURCE_DIR) + "/tests/qtp/docx_read.py";

// A backslash before 'n' or 't' becomes a newline or a tab, and a backslash before any other
// character is dropped while that character is kept, so an escaped backslash gives one backslash.
// A lone backslash at the very end is copied as it is.
std::string Unescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return out;
}

}  // namespace

std::string BuiltTemplate() { return std::string(HX_BINARY_DIR) + "/QTP form1.docx"; }

std::string FormCells::At(int row, int column) const
{
    auto it = cells.find({row, column});
    // A cell the reader did not report reads as "<missing>", which stays distinct from a reported
    // empty cell stored as "".
    return it == cells.end() ? "<missing>" : it->second;
}

FormCells ReadFormCells(const std::string& docx)
{
    FormCells form;
    std::string out;
    EXPECT_TRUE(testtool::NeedTool("python3"));
    if (burntest::RunProgram({"python3", kReader, "cells", docx}, &out) != 0)
        return form;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // rfind at position 0 is a prefix test; only "title " lines set strTitle.
        if (line.rfind("title ", 0) == 0) {
            form.strTitle = Unescape(line.substr(6));
            continue;
        }
        std::istringstream fields(line);
        int row = 0;
        int column = 0;
        fields >> row >> column;
        // The text starts after the second space: for "3 1 a b" the first space is at 1, the next
        // at 3, and the text is "a b". A line holding only row and column stores an empty string.
        const std::size_t at = line.find(' ', line.find(' ') + 1);
        form.cells[{row, column}] = at == std::string::npos ? std::string() : Unescape(line.substr(at + 1));
    }
    form.bRead = true;
    return form;
}

std::vector<std::string> ChangedParts(const std::string& a, const std::string& b)
{
    std::string out;
    std::vector<std::string> changed;
    if (burntest::RunProgram({"python3", kReader, "parts", a, b}, &out) != 0)
        return {"<reader failed>"};
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("same ", 0) != 0)
            changed.push_back(line);
    return changed;
}

bool PackageIsWellFormed(const std::string& docx)
{
    EXPECT_TRUE(testtool::NeedTool("unzip"));
    EXPECT_TRUE(testtool::NeedTool("xmllint"));
    // The && short-circuits, so xmllint runs only on an archive that passes unzip -t. The path
    // goes to sh as $1 and is quoted there, which keeps a path with spaces, such as the built
    // template's, as one argument.
    return burntest::RunProgram({"unzip", "-tq", docx}) == 0 &&
        burntest::RunProgram({"sh", "-c", "unzip -p \"$1\" word/document.xml | xmllint --noout -", "sh", docx}) == 0;
}

}  // namespace qtptest
