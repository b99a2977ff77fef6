#include "sim/host/ProjectFile.h"

#include <fstream>
#include <sstream>

namespace sim {

namespace {

// The text of the first <tag>...</tag>, without surrounding blanks; "" when there is none.
std::string ElementText(const std::string& xml, const std::string& tag)
{
    const std::string open = "<" + tag + ">";
    const std::size_t start = xml.find(open);
    if (start == std::string::npos)
        return {};
    const std::size_t from = start + open.size();
    const std::size_t end = xml.find("</" + tag + ">", from);
    if (end == std::string::npos)
        return {};
    std::string text = xml.substr(from, end - from);
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

}  // namespace

std::string ProjectOutputBase(const std::string& folder, const std::string& projectFile, const std::string& fallback)
{
    std::ifstream in(projectFile, std::ios::binary);
    if (!in)
        return fallback;
    std::ostringstream text;
    text << in.rdbuf();
    std::string dir = ElementText(text.str(), "OutputDirectory");
    const std::string name = ElementText(text.str(), "OutputName");
    if (name.empty())
        return fallback;
    for (char& c : dir)
        if (c == '\\')
            c = '/';
    while (dir.rfind("./", 0) == 0)
        dir.erase(0, 2);
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    if (!dir.empty() && dir.front() == '/')
        return dir + name;
    return folder + "/" + dir + name;
}

}  // namespace sim
