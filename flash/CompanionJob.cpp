// The companion program's job folder: a copy of the program and of everything it needs, the job file
// that names the project, and the batch file that starts it.
#include "chipdb/ChipPaths.h"
#include "chipdb/IcInfo.h"
#include "common/FileUtil.h"
#include "common/XmlDocument.h"
#include "common/XmlText.h"
#include "flash/BurnFileMaker.h"
#include "flash/FlashSession.h"
#include "platform/Folder.h"
#include "platform/Path.h"
#include "platform/TextFile.h"

namespace {

// The job file's elements, in the order they are written and compared.
struct JobValue {
    const char* pszElement;
    std::string strValue;
};
using JobValues = std::vector<JobValue>;

std::string JobFileText(const JobValues& values)
{
    std::string text = "<?xml version=\"1.0\"  encoding=\"UTF-8\"?>\n<CallMivoDll>\n";
    for (const JobValue& v : values)
        // Escaped, so any project or folder name reads back as it was (the companion unescapes it).
        text += std::string("\t<") + v.pszElement + ">" + XmlEscape(v.strValue) + "</" + v.pszElement + ">\n";
    return text + "</CallMivoDll>\n";
}

bool JobFileMatches(const std::string& path, const JobValues& values)
{
    CXmlDocument doc;
    if (doc.Load(path) != 0)
        return false;
    for (const JobValue& v : values) {
        doc.m_Path.RemoveAll();
        doc.m_Path.Add(v.pszElement);
        std::string text;
        doc.ReadNodeText(text);
        if (text != v.strValue)
            return false;
    }
    return true;
}

void Copy(const std::string& from, const std::string& to) { CopyFileData(from.c_str(), to.c_str(), false); }

// The program copy must stay runnable: it takes the source's permission bits.
void CopyProgram(const std::string& from, const std::string& to)
{
    if (CopyFileData(from.c_str(), to.c_str(), false))
        platform::CopyPermissions(from, to);
}
}  // namespace

int CBurnFileMaker::WriteCompanionJob()
{
    Refresh();
    if (!m_pSession || !m_pSession->m_Settings.bCompileWithMakeOzmi)
        return eJobNotAllowed;
    CFlashSession& s = *m_pSession;
    const CompanionJobPaths paths = s.GetCompanionJobPaths();
    const std::string strName = platform::FileTitleOf(paths.strProjectFileName);
    m_strBatchPath = ".\\_MakeOzmi_" + strName + "\\" + kCompanionBatchFile;

    const std::string strDriverFolder = platform::ToNativePath(s.GetDriverFolder());
    const std::string strDriverName = s.GetDriverName();
    const std::string strChip = s.GetChipName();
    const std::string strJob = platform::ToNativePath(paths.strProjectFolder + "_MakeOzmi_" + strName);
    auto inJob = [&strJob](const std::string& name) { return platform::JoinPath(strJob, name); };
    auto inDriver = [&strDriverFolder](const std::string& name) { return platform::JoinPath(strDriverFolder, name); };

    bool bRefresh = false;
    if (!platform::IsDirectory(strJob)) {
        if (!platform::CreateFolder(strJob))
            return eJobFolderFailed;
        bRefresh = true;
    }
    // The companion's own driver copy runs from the job folder: its files are the job.
    if (platform::SameEntry(strJob, strDriverFolder))
        return eJobUpToDate;

    const JobValues values = {
        {"ProjectFileName", paths.strProjectFileName},
        {"ChipName", strChip},
        {"DllName", strDriverName},
        {"OutFileName", paths.strOutputName},
        {"OutFolderName", paths.strOutFolderName},
        {"DllFolderPath", platform::ToSystemPath(platform::WithTrailingSlash(strDriverFolder))},
    };
    const std::string strJobOption = platform::JoinPath(strJob, "lib/Option");
    const std::string strChipFile = strChip + ".ozd";
    bRefresh = bRefresh || !JobFileMatches(inJob(kCompanionJobFile), values);
    bRefresh = bRefresh || !platform::FileExists(inJob(kVersionFile)) ||
        ReadAppCheckVersion(strDriverFolder.c_str()) > ReadAppCheckVersion(strJob.c_str());
    bRefresh = bRefresh || !platform::FileExists(platform::JoinPath(strJobOption, strChipFile));
    if (!bRefresh)
        return eJobUpToDate;

    // The command interpreter reads a batch file in the OEM code page, which may lack characters of
    // the job folder's name: the batch file names the program by its own folder (%~dp0) instead.
    platform::WriteTextFile(inJob(kCompanionBatchFile), std::string("\"%~dp0") + kCompanionProgramFile + "\"\n");
    platform::WriteTextFile(inJob(kCompanionJobFile), JobFileText(values));

    CopyProgram(inDriver(kCompanionProgramFile), inJob(kCompanionProgramFile));
    Copy(inDriver(strDriverName + ".xml"), inJob(strDriverName + ".xml"));
    Copy(inDriver(strDriverName + kDriverLibraryExtension), inJob(strDriverName + kDriverLibraryExtension));
    for (const char* runtime : {"MFC42D.dll", "MFCO42D.dll", "MSVCP60D.dll", "MSVCRTD.dll"})
        Copy(inDriver(runtime), inJob(runtime));
    platform::RemoveFile(inJob(strDriverName + ".ozt"));
    Copy(inDriver(strDriverName + ".ozt"), inJob(strDriverName + ".ozt"));
    Copy(inDriver(kVersionFile), inJob(kVersionFile));
    platform::CreateFolders(strJobOption);
    DeleteFolderTree(strJobOption, false);
    if (IsPlainChipName(strChip))
        Copy(ChipDescriptionPath(strDriverFolder, strChip), platform::JoinPath(strJobOption, strChipFile));
    const std::string strFileId = m_pChipInfo ? m_pChipInfo->FILE_ID : "";
    if (IsPlainChipName(strFileId))
        Copy(inDriver(strFileId + ".bin"), inJob(strFileId + ".bin"));
    return eJobWritten;
}
