/*
 * Does the companion's single pass in InitInstance. The job values are read first, the output base
 * and project folder are derived from the program's folder, and the message table is loaded. Every
 * value is checked before any file is touched. Then the chip description is fetched when missing
 * and handed to the driver through the InitOzmi block. The job values are the state all later
 * steps share. Any failing step stops the pass with m_bMade still false.
 */
#include "companion/CallMivoDllApp.h"

#include <cstring>

#include "common/FileUtil.h"
#include "common/XmlDocument.h"
#include "companion/DlgShowMessage.h"
#include "companion/JobFileScan.h"
#include "companion/SetFolder.h"
#include "platform/Folder.h"
#include "platform/Format.h"
#include "platform/Path.h"
#include "platform/ui/MessageBox.h"

namespace {

constexpr char kJobFile[] = "CallMivoDll.xml";

std::string Native(const std::string& path) { return platform::ToNativePath(path); }

// The folder above `folder` (which ends with a separator): the project folder of a job folder.
std::string ParentFolder(std::string folder)
{
    // Trailing separators go first, so "/p/job/" gives "/p" rather than "/p/job".
    while (!folder.empty() && platform::IsPathSeparator(folder.back()))
        folder.pop_back();
    const std::size_t n = folder.find_last_of("/\\");
    // A folder with no separator has no parent and gives "".
    return n == std::string::npos ? std::string() : folder.substr(0, n);
}

bool IsPlainName(const std::string& name)
{
    // Any separator, "." or ".." makes a name not plain; "" counts as plain here.
    return name.find_first_of("/\\") == std::string::npos && name != "." && name != "..";
}

// A relative folder none of whose parts climbs out of the project folder.
bool StaysBelow(const std::string& folder)
{
    // A leading separator or a drive colon makes the folder absolute, which is refused.
    if (!folder.empty() && platform::IsPathSeparator(folder[0]))
        return false;
    if (folder.size() >= 2 && folder[1] == ':')
        return false;
    // Each part between separators is compared whole with "..". So "a/../b" is refused, while
    // "a..b/c" and "" pass.
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = folder.find_first_of("/\\", start);
        if (folder.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0)
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

template <std::size_t N>
void CopyField(char (&field)[N], const std::string& text)
{
    // The field is zeroed and at most N - 1 bytes copied, so its last byte stays 0 and a string
    // that is too long would be cut.
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), text.size() < N ? text.size() : N - 1);
}

// Puts '\r' before each '\n', so "a\nb" becomes "a\r\nb".
std::string WithWindowsLineEnds(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

CCallMivoDllApp::CCallMivoDllApp(IDriverExports& driver) : m_strExeFolder(GetModuleFolder(true)), m_Driver(driver)
{
    platform::ui::SetApplicationTitle("CallMivoDll");
}

// The result starts empty; FolderQuestion takes an empty result as a missing entry.
std::string CCallMivoDllApp::Text(const char* key) const
{
    std::string text;
    m_MessageTable.GetMessageText(key, text);
    return text;
}

void CCallMivoDllApp::Box(const std::string& text) const { platform::ui::AfxMessageBox(text, MB_OK); }

void CCallMivoDllApp::ReadJobFile(const std::string& path)
{
    CXmlDocument doc;
    // When the parser cannot load the file, the line scanner reads the same six values instead.
    if (doc.Load(path) != 0) {
        ScanJobFileTags(path, m_strProjectFileName, m_strChipName, m_strDllName, m_strOutFileName, m_strOutFolderName,
                        m_strDllFolderPath);
        return;
    }
    const struct {
        const char* pszElement;
        std::string* pValue;
    } elements[] = {
        {"ProjectFileName", &m_strProjectFileName},
        {"ChipName", &m_strChipName},
        {"DllName", &m_strDllName},
        {"OutFolderName", &m_strOutFolderName},
        {"OutFileName", &m_strOutFileName},
        {"DllFolderPath", &m_strDllFolderPath},
    };
    // A one-entry node path is renamed to each element in turn before ReadNodeText reads that
    // element.
    doc.m_Path.RemoveAll();
    doc.m_Path.Add(std::string());
    for (const auto& e : elements) {
        doc.m_Path.SetAt(0, e.pszElement);
        std::string text;
        doc.ReadNodeText(text);
        *e.pValue = text;
    }
}

bool CCallMivoDllApp::CheckJobValues(const std::string& jobPath, const std::string& outputBase,
                                     const std::string& projectFolder)
{
    const struct {
        const char* pszName;
        const std::string& value;
        std::size_t nField;
        bool bPlain;
    } values[] = {
        {"ChipName", m_strChipName, sizeof(InitOzmiBlock::ChipName), true},
        {"DllName", m_strDllName, sizeof(InitOzmiBlock::DllName), true},
        {"OutFileName", m_strOutFileName, sizeof(InitOzmiBlock::OutFileName), true},
        {"OutFolderName", m_strOutFolderName, sizeof(InitOzmiBlock::OutFolderName), false},
        {"ProjectFileName", m_strProjectFileName, sizeof(InitOzmiBlock::ProjectFileName), false},
        {"output path", outputBase, sizeof(InitOzmiBlock::OutputBase), false},
        {"project folder", projectFolder, sizeof(InitOzmiBlock::ProjectFolder), false},
    };
    // A value as long as its field is already too long, because CopyField keeps one byte for the
    // terminator: a field of N bytes takes at most N - 1 characters.
    for (const auto& v : values) {
        const char* pszWhy = nullptr;
        if (v.value.size() >= v.nField)
            pszWhy = "is too long";
        else if (v.bPlain && !IsPlainName(v.value))
            pszWhy = "is not a plain name";
        // The first failing value shows a box naming it and ends the check.
        if (pszWhy) {
            Box(platform::Format("%s: the %s \"%s\" %s.", jobPath.c_str(), v.pszName, v.value.c_str(), pszWhy));
            return false;
        }
    }
    // The output folder may hold subfolders, so instead of the plain-name test it must stay below
    // the project folder.
    if (!StaysBelow(m_strOutFolderName)) {
        Box(platform::Format("%s: the OutFolderName \"%s\" leaves the project folder.", jobPath.c_str(),
                             m_strOutFolderName.c_str()));
        return false;
    }
    return true;
}

// Outside a job folder there is no job file to name the driver folder, nor a message table to word the
// question in: the question then says what was looked for, and where.
std::string CCallMivoDllApp::FolderQuestion() const
{
    // Without the job file beside the program, the question names the file and folder looked in.
    // Otherwise the table's wording is used, or a built-in sentence when the table has none.
    if (!platform::FileExists(Native(m_strExeFolder + kJobFile)))
        return platform::Format("There is no job file %s in %s, so the driver folder it names is unknown. Please "
                                "choose the driver's folder, or run the CallMivoDll of a job folder the driver wrote.",
                                kJobFile, m_strExeFolder.c_str());
    const std::string text = Text("CallMivoDll_NoMivoCFolder");
    return text.empty() ? platform::Format("The driver folder %s named by %s%s cannot be found. Please choose the "
                                           "driver's folder.",
                                           m_strDllFolderPath.c_str(), m_strExeFolder.c_str(), kJobFile)
                        : text;
}

bool CCallMivoDllApp::FetchChipFiles(const std::string& ownChip)
{
    // The job's driver folder is used when it exists; otherwise the user is asked, and a chosen
    // folder gets a trailing '/'.
    std::string driverFolder = m_strDllFolderPath;
    if (!platform::IsDirectory(Native(driverFolder))) {
        SetFolder dlg;
        dlg.m_strPrompt = FolderQuestion();
        dlg.DoModal();
        driverFolder = dlg.m_strFolder.empty() ? std::string() : dlg.m_strFolder + "/";
    }
    // A cancelled question leaves driverFolder empty and returns false with no box.
    if (driverFolder.empty() || !platform::IsDirectory(Native(driverFolder)))
        return false;
    if (!platform::FileExists(Native(platform::JoinPath(driverFolder, "appCheck")))) {
        Box(Text("CallMivoDll_NoVersionFile"));
        return false;
    }
    // A driver folder whose appCheck version reads lower than the program folder's is refused.
    if (ReadAppCheckVersion(Native(driverFolder).c_str()) < ReadAppCheckVersion(m_strExeFolder.c_str())) {
        Box(platform::Format("%s\n%s", Text("CallMivoDll_VersionFileTooOld").c_str(),
                             Text("CallMivoDll_FileNotReady").c_str()));
        return false;
    }
    // lib/Option is created first so the chip file can be copied into it.
    platform::CreateFolders(m_strExeFolder + "lib/Option");
    const std::string driverChip = Native(platform::JoinPath(driverFolder, "lib/Option/" + m_strChipName + ".ozd"));
    CopyFileData(driverChip.c_str(), ownChip.c_str(), false);
    std::string fileId;
    // The data-file name is read from the driver's copy. A file that cannot be opened or a name
    // that is not plain stops here, and an empty name means no data file is copied.
    if (!ReadFileIdName(driverChip, fileId) || !IsPlainName(fileId)) {
        Box(platform::Format("%s\n%s", Text("CallMivoDll_FailedReadBin").c_str(),
                             Text("CallMivoDll_FileNotReady").c_str()));
        return false;
    }
    if (!fileId.empty()) {
        const std::string from = Native(platform::JoinPath(driverFolder, fileId + ".bin"));
        // The data file goes beside the program, not into lib/Option.
        const std::string to = Native(m_strExeFolder + fileId + ".bin");
        CopyFileData(from.c_str(), to.c_str(), false);
    }
    return true;
}

void CCallMivoDllApp::MakeBurnFile(const std::string& outputBase, const std::string& projectFolder)
{
    InitOzmiBlock block{};
    CopyField(block.ChipName, m_strChipName);
    CopyField(block.OutputBase, outputBase);
    CopyField(block.ProjectFolder, projectFolder);
    CopyField(block.ProjectFileName, m_strProjectFileName);
    CopyField(block.DllName, m_strDllName);
    CopyField(block.OutFolderName, m_strOutFolderName);
    CopyField(block.OutFileName, m_strOutFileName);
    block.byMakeMode = 1;
    // Both a zero from InitOzmi and a zero from MakeOzmi end without a burn file, leaving m_bMade
    // false.
    if (m_Driver.InitOzmi(&block) == 0)
        return;
    char text[kMakeOzmiTextSize] = {};
    if (!m_Driver.MakeOzmi(text))
        return;
    m_bMade = true;
    m_strBurnFile = outputBase + ".ozmi";  // MakeOzmi's name, whatever extension the chip data customise
    m_strShownText = WithWindowsLineEnds(text);
    DlgShowMessage dlg;
    dlg.m_strMessage = m_strShownText;
    dlg.DoModal();
}

BOOL CCallMivoDllApp::InitInstance()
{
    // The results are reset so a second call cannot report an earlier burn file.
    m_bMade = false;
    m_strBurnFile.clear();
    m_strShownText.clear();
    const std::string jobPath = m_strExeFolder + kJobFile;
    ReadJobFile(jobPath);

    // With m_strExeFolder "/p/job/", OutFolderName "out/" and OutFileName "fw", the base is
    // "/p/out/fw" before Native.
    const std::string outputBase = Native(ParentFolder(m_strExeFolder) + "/" + m_strOutFolderName + m_strOutFileName);
    const std::string projectFolder = m_strExeFolder + "../";
    // The table is loaded before any Text lookup. A DllName that is not plain loads none, and
    // CheckJobValues then refuses the job.
    m_MessageTable.PickSystemLanguage();
    if (IsPlainName(m_strDllName))
        m_MessageTable.LoadMessageTable(platform::JoinPath(m_strExeFolder, m_strDllName + ".ozt"));
    if (!CheckJobValues(jobPath, outputBase, projectFolder))
        return FALSE;

    const std::string ownChip = Native(m_strExeFolder + "lib/Option/" + m_strChipName + ".ozd");
    // A chip file already beside the program skips fetching from the driver folder.
    if (platform::FileExists(ownChip) || FetchChipFiles(ownChip))
        MakeBurnFile(outputBase, projectFolder);
    return FALSE;
}
