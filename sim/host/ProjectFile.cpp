/*
 * Reads the IDE's XML project file with pugixml and answers three questions about it: does it
 * parse, which chip does it name, and where does its output go. Each public function first checks
 * that the path exists. It then parses the whole file through LoadProject, which turns a parse
 * failure into a message with a line number. ElementText then takes the trimmed text of the first
 * element with a given tag. Nothing is kept between calls: every query reads and parses the file
 * again.
 */
#include "sim/host/ProjectFile.h"

#include <pugixml.hpp>

#include <algorithm>

#include "sim/host/HostPlatform.h"

namespace sim {

namespace {

// The text of the first element `tag` anywhere in the document, without surrounding blanks.
std::string ElementText(const pugi::xml_document& doc, const char* tag)
{
    // find_node walks the whole tree depth-first, so an element nested under any target is found,
    // and the first one in document order wins.
    const pugi::xml_node node = doc.find_node([tag](const pugi::xml_node& n) { return std::string(n.name()) == tag; });
    // child_value is the element's first text child, so a missing element and an empty one both
    // give "".
    std::string text = node ? node.child_value() : "";
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    // All-blank text leaves first at npos and gives "". For "  OZ51F20\n", first is 2 and last is
    // 8, so substr(2, 7) gives "OZ51F20".
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

bool LoadProject(const std::string& projectFile, pugi::xml_document& doc, std::string& error)
{
    std::string text;
    ReadWholeFile(projectFile, text);
    // load_buffer parses its own copy, so `text` is still there to turn the error offset into a
    // line number.
    const pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size());
    if (result)
        return true;
    // The offset is clamped to 0 here and to the text's size below, so the count never runs
    // outside the text.
    const auto offset = static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0));
    const long line =
        1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(offset, text.size())), '\n');
    error = std::string(result.description()) + " (line " + std::to_string(line) + ")";
    return false;
}

}  // namespace

bool CheckProjectFile(const std::string& projectFile, std::string& error)
{
    // With no project file there is nothing to parse, so the check passes.
    if (KindOf(projectFile) == PathKind::None)
        return true;
    pugi::xml_document doc;
    return LoadProject(projectFile, doc, error);
}

std::string ProjectDevice(const std::string& projectFile)
{
    pugi::xml_document doc;
    std::string error;
    // A missing or unparseable file gives "", the same as a file without <Device>. The parse error
    // is dropped here because CheckProjectFile is the one that reports it.
    if (KindOf(projectFile) == PathKind::None || !LoadProject(projectFile, doc, error))
        return {};
    return ElementText(doc, "Device");
}

std::string ProjectOutputBase(const std::string& folder, const std::string& projectFile, const std::string& fallback)
{
    pugi::xml_document doc;
    std::string error;
    if (KindOf(projectFile) == PathKind::None || !LoadProject(projectFile, doc, error))
        return fallback;
    std::string dir = ElementText(doc, "OutputDirectory");
    const std::string name = ElementText(doc, "OutputName");
    // Without <OutputName> the fallback is used even when <OutputDirectory> is given. A name with
    // an empty directory puts the output straight into `folder`.
    if (name.empty())
        return fallback;
    // The project file may use either separator; the path takes this system's.
    for (char& c : dir)
        if (c == '\\' || c == '/')
            c = kPathSeparator;
    const std::string here = std::string(".") + kPathSeparator;
    // rfind at 0 tests for a prefix, and each leading "./" is dropped. On Linux, ".\.\Objects\"
    // becomes "././Objects/" and then "Objects/"; a bare "./" becomes "".
    while (dir.rfind(here, 0) == 0)
        dir.erase(0, 2);
    // The trailing separator is added once, so "Objects" and "prog" join as "Objects/prog".
    if (!dir.empty() && dir.back() != kPathSeparator)
        dir += kPathSeparator;
    if (!dir.empty() && PathOf(dir).is_absolute())
        return dir + name;
    // For folder "/p", dir "Objects/" and name "prog" this gives "/p/Objects/prog"; with an empty
    // dir it gives "/p/prog".
    return folder + kPathSeparator + dir + name;
}

}  // namespace sim
