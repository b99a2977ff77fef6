/*
 * Starts the document viewer on POSIX systems. The program comes from HALVORIN_DOCUMENT_VIEWER
 * when set, else xdg-open under a graphical session; a bare name is searched along PATH. The
 * document's path is converted to native form and passed as the only argument.
 */
#include "platform/docx/DocumentViewer.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/Path.h"
#include "platform/proc/StartProgram.h"

namespace platform::docx {

namespace {

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// A program name without a folder is looked for along PATH.
std::string FindProgram(const std::string& program)
{
    // Any name containing '/' is used as given, relative names included.
    if (program.find('/') != std::string::npos)
        return program;
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        // Empty PATH entries are skipped, so they never search the current folder.
        if (folder.empty())
            continue;
        const std::string candidate = JoinPath(folder, program);
        // The first executable candidate wins; an empty result means no viewer, and ShowDocument
        // returns false.
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

std::string ViewerProgram()
{
    if (IsSet("HALVORIN_DOCUMENT_VIEWER"))
        return FindProgram(std::getenv("HALVORIN_DOCUMENT_VIEWER"));
    if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY"))
        return FindProgram("xdg-open");
    return {};
}

}  // namespace

bool ShowDocument(const std::string& path)
{
    const std::string program = ViewerProgram();
    return !program.empty() && !path.empty() && proc::StartProgram(program, {ToNativePath(path)});
}

}  // namespace platform::docx
