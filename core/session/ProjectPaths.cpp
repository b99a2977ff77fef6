// The project path values derived at set-up, and the IDE's project file.
#include "core/session/ProjectPaths.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "chipdb/ChipXml.h"
#include "core/session/COzmiInfo.h"
#include "platform/Path.h"

namespace {

constexpr std::size_t npos = std::string::npos;
constexpr char kProjectFileExtension[] = ".hxproj";
constexpr char kTargetFileEnd[] = "_Target 1.cfg";

std::size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

// The path up to and including its last separator; "" when it has none.
std::string FolderWithSeparator(const std::string& path)
{
    const std::size_t n = LastSeparator(path);
    return n == npos ? std::string() : path.substr(0, n + 1);
}

std::string AfterLastSeparator(const std::string& path)
{
    const std::size_t n = LastSeparator(path);
    return n == npos ? path : path.substr(n + 1);
}

// The separator the path itself uses, so that derived paths keep its form.
char SeparatorOf(const std::string& path)
{
    const std::size_t n = LastSeparator(path);
    return n == npos ? '/' : path[n];
}

// "\x", "/x" and "C:..." name a place of their own; anything else is relative to the project.
bool IsRootedPath(const std::string& path)
{
    if (!path.empty() && platform::IsPathSeparator(path[0]))
        return true;
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// Fixed-size copies hold the whole text or nothing: a cut path or name would name something else.
template <std::size_t N>
void CopyWhole(char (&field)[N], const std::string& text)
{
    const std::size_t n = text.size() < N ? text.size() : 0;
    std::copy_n(text.data(), n, field);
    field[n] = '\0';
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A project-side file of the IDE ("<project>_Target 1.cfg", "<project>_<target>.fnc") names the project:
// its base is cut before the target part, its folder is the file's.
void CutProjectSideFile()
{
    const std::string ext = Lower(platform::ExtensionOf(gstrProjectBase));
    if (ext != ".cfg" && ext != ".fnc")
        return;
    const std::size_t target = gstrProjectBase.find(kTargetFileEnd);
    if (target != npos) {
        gstrProjectBase.resize(target);
    } else {
        // Only a '_' in the file name separates the target part; a name without one loses its extension.
        const std::size_t nameStart = LastSeparator(gstrProjectBase) == npos ? 0 : LastSeparator(gstrProjectBase) + 1;
        const std::size_t underscore = gstrProjectBase.find_last_of('_');
        if (underscore != npos && underscore >= nameStart)
            gstrProjectBase.resize(underscore);
        else
            gstrProjectBase.resize(gstrProjectBase.size() - ext.size());
    }
    gstrProjectFolder = FolderWithSeparator(gstrProjectBase);
}

// The IDE hands the project's file where the folder is expected; the folder always ends with a separator.
void EndProjectFolderWithSeparator()
{
    if (gstrProjectFolder.empty() || platform::IsPathSeparator(gstrProjectFolder.back()))
        return;
    if (platform::IsDirectory(platform::ToNativePath(gstrProjectFolder)))
        gstrProjectFolder += SeparatorOf(gstrProjectFolder);
    else
        gstrProjectFolder = FolderWithSeparator(gstrProjectFolder);
}

// A path taken apart: its root (a drive "C:", leading separators) and its folders and name with "." and
// ".." resolved; false when ".." goes above the root.
struct SplitPath {
    std::string strRoot;
    std::vector<std::string> parts;
    bool bClimbs = false;  // it holds a ".." component
};

bool Split(const std::string& path, SplitPath& out)
{
    std::size_t at = 0;
    if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')
        at = 2;
    while (at < path.size() && platform::IsPathSeparator(path[at]))
        ++at;
    out.strRoot = path.substr(0, at);
    for (char& c : out.strRoot)
        c = platform::IsPathSeparator(c) ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    while (at < path.size()) {
        std::size_t end = at;
        while (end < path.size() && !platform::IsPathSeparator(path[end]))
            ++end;
        const std::string part = path.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part != "..") {
            out.parts.push_back(part);
            continue;
        }
        out.bClimbs = true;
        if (out.parts.empty())
            return false;
        out.parts.pop_back();
    }
    return true;
}

// Windows paths compare without case; a path in the Windows form says which kind it is.
bool SamePart(const std::string& a, const std::string& b, bool bNoCase)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](unsigned char x, unsigned char y) {
               return bNoCase ? std::tolower(x) == std::tolower(y) : x == y;
           });
}

}  // namespace

bool OutputBaseLeavesProject(const std::string& strOutputBase, const std::string& strProjectFolder)
{
    SplitPath output;
    if (!Split(strOutputBase, output))
        return true;
    SplitPath project;
    if (!output.bClimbs || strProjectFolder.empty() || !Split(strProjectFolder, project))
        return false;
    const bool bNoCase = strProjectFolder.find('\\') != npos || project.strRoot.find(':') != npos;
    if (output.strRoot != project.strRoot || output.parts.size() <= project.parts.size())
        return true;
    for (std::size_t i = 0; i < project.parts.size(); ++i)
        if (!SamePart(output.parts[i], project.parts[i], bNoCase))
            return true;
    return false;
}

void DeriveDriverNames()
{
    const std::size_t n = LastSeparator(gstrDriverPath);
    gstrDriverFolder = n == npos ? std::string() : gstrDriverPath.substr(0, n);
    gstrDriverName = platform::FileTitleOf(gstrDriverPath);
}

int COzmiInfo::DeriveProjectPaths()
{
    if (gstrDriverPath.empty())
        return 1;
    CopyWhole(gszDeviceName, gstrChipName);
    if (m_pChipInfo)
        CopyWhole(m_pChipInfo->szChipName, gstrChipName);

    // The driver's own settings file is named after the library whatever its extension.
    gstrDriverIni = FolderWithSeparator(gstrDriverPath) + gstrDriverName + ".ini";
    gstrBurnFolder = gstrDriverFolder + SeparatorOf(gstrDriverPath) + "ozmi";
    CopyWhole(gszDriverFolder, gstrDriverFolder);

    if (gstrProjectBase.empty())
        gstrProjectBase = gstrProjectFolder;
    CutProjectSideFile();
    EndProjectFolderWithSeparator();
    gstrProjectFileName = AfterLastSeparator(gstrProjectBase) + kProjectFileExtension;

    gstrOutputName = AfterLastSeparator(gstrOutputBase);
    gstrOutputFolder = FolderWithSeparator(gstrOutputBase);
    gstrProjectFilePath = gstrProjectFolder + gstrProjectFileName;
    ReadProjectFile(gstrProjectFilePath);
    return 0;
}

int COzmiInfo::ReadProjectFile(const std::string& path)
{
    CXmlDocument doc;
    if (path.empty() || doc.Load(path) != 0) {
        gstrOutFolderName.clear();
        gstrListingPath.clear();
        return 1;
    }
    gstrOutFolderName =
        ReadXmlText(doc, {"Targets", "Target", "TargetOption", "TargetCommonOption", "OutputDirectory"});
    const std::string listing =
        ReadXmlText(doc, {"Targets", "Target", "TargetOption", "TargetCommonOption", "ListingPath"});
    gstrListingPath = IsRootedPath(listing) ? listing : gstrProjectFolder + listing;
    return 0;
}

bool COzmiInfo::CheckProjectSaved()
{
    bool bSaved = false;
    if (platform::FileExists(platform::ToNativePath(gstrProjectFilePath))) {
        CXmlDocument doc;
        bSaved = doc.Load(gstrProjectFilePath) == 0;
        if (!bSaved)
            m_MainLog.SetEnable(false);
    }
    if (!bSaved)
        ShowChipMessage(MessageText("SavePrjFileFirst"));
    return bSaved;
}
