/*
 * Reads the job file and the chip description as plain text lines, writing only the values it
 * finds into the caller's strings.
 */
#include "companion/JobFileScan.h"

#include "platform/Path.h"
#include "platform/TextFile.h"

namespace {

void RemoveAll(std::string& text, const std::string& part)
{
    // Each copy is erased, and the search resumes where the last one was removed.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
}

}  // namespace

void ScanJobFileTags(const std::string& path, std::string& projectFileName, std::string& chipName, std::string& dllName,
                     std::string& outFileName, std::string& outFolderName, std::string& dllFolderPath)
{
    const struct {
        const char* pszTag;
        std::string* pValue;
    } tags[] = {
        {"ProjectFileName", &projectFileName}, {"ChipName", &chipName},           {"DllName", &dllName},
        {"OutFileName", &outFileName},         {"OutFolderName", &outFolderName}, {"DllFolderPath", &dllFolderPath},
    };
    platform::TextFile file;
    if (!file.Open(platform::ToNativePath(path), "r"))
        return;
    std::string line;
    while (file.ReadLine(line)) {
        // Only the first table tag found on a line is taken, so a line holding two tags sets one
        // value.
        for (const auto& tag : tags) {
            const std::string open = std::string("<") + tag.pszTag + ">";
            if (line.find(open) == std::string::npos)
                continue;
            // For a TAB followed by <ChipName>X</ChipName> the value becomes "X"; with no closing
            // tag the rest of the line is kept whole.
            std::string value = line.substr(1);
            RemoveAll(value, open);
            const std::size_t close = value.find(std::string("</") + tag.pszTag + ">");
            if (close != std::string::npos)
                value.resize(close);
            *tag.pValue = value;
            break;
        }
    }
}

BOOL ReadFileIdName(const std::string& path, std::string& name)
{
    platform::TextFile file;
    if (!file.Open(platform::ToNativePath(path), "r"))
        return FALSE;
    std::string line;
    bool bEnded = false;
    // Lines up to and including "[FILE_ID]" are skipped. With no such line nothing is read, name
    // keeps the caller's value, and TRUE is still returned.
    while (file.ReadLine(line) && line.find("[FILE_ID]") == std::string::npos) { }
    while (file.ReadLine(line, &bEnded)) {
        if (!line.empty() && line[0] == '[' && line.find(']') != std::string::npos)
            break;
        if (!line.empty() && (line[0] == ';' || line[0] == '*'))
            continue;
        // bEnded counts the line end, so a 63-character line is kept only as the file's last,
        // unended line.
        const std::size_t length = line.size() + (bEnded ? 1 : 0);
        if (length > 2 && length < 64)
            name = line;
    }
    return TRUE;
}
