// Helpers of the QTP tests: the form template of the build, and a filled form read back by an outside
// reader (docx_read.py: python's zip and XML modules), cells counted as a row holds them.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qtptest {

// The template the build packs, at the top of the build tree.
std::string BuiltTemplate();

struct FormCells {
    bool bRead = false;
    std::string strTitle;                              // the body's first paragraph
    std::map<std::pair<int, int>, std::string> cells;  // (row, column) -> text, paragraphs joined by '\n'
    std::string At(int row, int column) const;
};
FormCells ReadFormCells(const std::string& docx);

// The parts of `a` (the document part aside) that differ from `b`'s or are missing there.
std::vector<std::string> ChangedParts(const std::string& a, const std::string& b);

// The document part of a package passes xmllint and the package passes unzip -t.
bool PackageIsWellFormed(const std::string& docx);

}  // namespace qtptest
