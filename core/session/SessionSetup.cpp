// The set-up of the central object, run whole on every enumeration, capability dialog and InitOzmi.
#include <string>

#include "chipdb/ChipDescription.h"
#include "chipdb/ChipPaths.h"
#include "chipdb/ChipPlainCopy.h"
#include "chipdb/ChipXml.h"
#include "common/FileUtil.h"
#include "core/session/COzmiInfo.h"
#include "core/session/ProjectOptionFile.h"
#include "core/session/ProjectPaths.h"
#include "ice/COzDriver.h"
#include "platform/Path.h"
#include "platform/SystemInfo.h"
#include "platform/TempFolder.h"

namespace {

constexpr char kFileError[] = "File error,please check the following files:\n";
constexpr char kHostPathTooLong[] =
    "A path of the project is too long for the IDE to hand it over whole; it was cut to:\n%s\n"
    "Please move the project to a folder with a shorter path.";
constexpr char kDriverPathTooLong[] =
    "The driver's path is too long for the IDE to hand it over whole; it was cut to:\n%s\n"
    "Please install the driver in a folder with a shorter path.";
constexpr char kOutputLeavesProject[] =
    "The project's output %s lies outside the project folder %s.\n"
    "The output must lie inside the project folder: please choose the output folder and name there.";

std::string DebugInfoPath() { return platform::JoinPath(gstrDriverFolder, "DebugInfo.xml"); }

// Each set-up works in a new private folder; the previous one goes with everything left in it, and
// so does what drivers of this user that were killed left in the temporary folder.
void RenewTempFolder()
{
    if (!gstrTempFolder.empty() && platform::IsDirectory(platform::ToNativePath(gstrTempFolder)))
        DeleteFolderTree(gstrTempFolder, true);
    const std::string temp = platform::GetTempFolder();
    platform::RemoveDeadTemporaries(temp, platform::kWorkTempPrefix, true);
    platform::RemoveDeadTemporaries(temp, platform::kProcessTempPrefix, true);
    MakeTempFolder(gstrTempFolder);
}

// The option file goes beside the project's output: when the output folder is not there, the project
// was not built (or names a folder that its build never made), and that is what the user must hear.
std::string OptionFileProblemText(const COzmiInfo& o, const std::string& strProblem)
{
    if (!gstrOutputFolder.empty() && !platform::IsDirectory(platform::ToNativePath(gstrOutputFolder)))
        return o.FormatText("OutputFolderMissing",
                            "The project's output folder %s does not exist, so its HEX file %s cannot be found. "
                            "Please build the project first.",
                            gstrOutputFolder, gstrOutputBase + ".hex");
    return kFileError + ProjectOptionFilePath() + "\n" + strProblem;
}

}  // namespace

BYTE COzmiInfo::InitSession()
{
    auto fail = [this] {
        m_bSetupFailed = 1;
        return m_bSetupFailed;
    };

    // 1-4: the driver's names, message texts, work folder and main log. The main log goes beside the
    // project's output, so the project's paths are derived and checked first (9).
    DeriveDriverNames();
    m_MessageTable.PickSystemLanguage();
    m_MessageTable.LoadMessageTable(platform::JoinPath(gstrDriverFolder, gstrDriverName + ".ozt"));
    RenewTempFolder();
    DeriveProjectPaths();
    if (const std::string cut = CutDriverPath(); !cut.empty()) {
        ShowChipMessage(FormatText("DriverPathTooLong", kDriverPathTooLong, cut));
        return fail();
    }
    if (const std::string cut = CutOutputBase(); !cut.empty()) {
        ShowChipMessage(FormatText("HostPathTooLong", kHostPathTooLong, cut));
        return fail();
    }
    if (OutputBaseLeavesProject(gstrOutputBase, gstrProjectFolder)) {
        ShowChipMessage(FormatText("OutputLeavesProject", kOutputLeavesProject, gstrOutputBase, gstrProjectFolder));
        return fail();
    }
    OpenMainLog(m_MainLog, gstrOutputBase);

    // 5-8: the chip data.
    m_bInitialised = 1;
    if (!m_pChipInfo)
        return fail();
    CIcInfo& chip = *m_pChipInfo;
    chip.AttachSession(this);
    m_SecondChipInfo.AttachSession(this);
    if (!LoadChipInfoXml())
        return fail();
    chip.ReadCustomization(m_ChipInfoXml);
    chip.ReadSettings(m_ChipInfoXml);
    m_SecondChipInfo.ReadCustomization(m_ChipInfoXml);
    m_SecondChipInfo.ReadSettings(m_ChipInfoXml);
    if (!chip.LoadChipList(m_ChipInfoXml))
        return fail();
    m_SecondChipInfo.LoadChipList(m_ChipInfoXml);

    // 10-11: the selected chip's description.
    const std::string strDescription = ChipDescriptionPath(gstrDriverFolder, gstrChipName);
    if (!IsPlainChipName(gstrChipName) || LoadChipDescription(chip, strDescription) != 1) {
        ShowChipMessage(kFileError + strDescription + "\n");
        return fail();
    }
    LoadChipDescription(m_SecondChipInfo, strDescription);
    chip.LoadIceOptionBytes();

    // 12-14: the project's options, then the option rules over them.
    std::string strOptionProblem;
    if (!LoadProjectOptions(&strOptionProblem)) {
        ShowChipMessage(OptionFileProblemText(*this, strOptionProblem));
        return fail();
    }
    // The main log is the maker's diagnosis: it writes only while DBG_LOG is on and DebugInfo.xml is there.
    if (m_MainLog.IsEnabled()) {
        CXmlDocument debugInfo;
        if (debugInfo.Load(DebugInfoPath()) != 0)
            m_MainLog.SetEnable(false);
    }
    m_MainLog.LogPrintf("Version : %s\n", DRIVER_VERSION);
    m_MainLog.LogPrintf("pQ->prjname = %s\n", m_HostPaths.strPrjName.c_str());
    m_MainLog.LogPrintf("pQ->pathHx3 = %s\n", m_HostPaths.strPathHx3.c_str());
    m_MainLog.LogPrintf("pdbg->AppName = %s\n", m_HostPaths.strAppName.c_str());
    m_MainLog.LogPrintf("pdbg->pjPath = %s\n", m_HostPaths.strPjPath.c_str());
    m_MainLog.LogPrintf("pdbg->FncFile = %s\n", m_HostPaths.strFncFile.c_str());
    chip.ApplyOptionNodeRules();

    // 15: the sub-objects.
    m_Progress.Bind(this);
    m_FlashCtrl.Bind(this);
    m_ChipNotes.Bind(this, &chip);
    if (m_pOzDriver)
        m_pOzDriver->AttachSession(this);
    m_HexReader.Bind(this);
    m_FlowControl.Bind(this);
    m_FlowControl.ReadFlowControl();
    m_SharedState.Bind(this);
    m_SharedState.CreateBlocks();

    // 16-18.
    ReadDebugInfo();
    m_OutputBase = gstrOutputBase;
    if (m_Settings.bCompileWithMakeOzmi && m_bMakeMode && !CheckProjectSaved())
        return fail();
    m_bSessionReady = 1;
    return m_bSetupFailed;
}

bool COzmiInfo::LoadChipInfoXml()
{
    const std::string strPath = platform::JoinPath(gstrDriverFolder, gstrDriverName + ".xml");
    if (LoadDecipheredXml(*this, strPath, m_ChipInfoXml))
        return true;
    ShowChipMessage(kFileError + strPath + "\n");
    return false;
}

int COzmiInfo::LoadEncipheredXml(const char* path, CXmlDocument& doc)
{
    if (!path || !platform::FileExists(platform::ToNativePath(path)))
        return 0;
    return LoadDecipheredXml(*this, path, doc) ? 1 : 0;
}

void COzmiInfo::ReadDebugInfo()
{
    m_bDebugInfoLoaded = 0;
    CXmlDocument doc;
    if (doc.Load(DebugInfoPath()) != 0) {
        m_MainLog.SetEnable(false);
        return;
    }
    m_bShowDbgDlg = ReadXmlText(doc, {"ShowDbgDlg"}) == "Y" ? 1 : 0;
    m_bShowRiscvDlg = ReadXmlText(doc, {"ShowRiscvDlg"}) == "Y" ? 1 : 0;
    m_bDebugInfoLoaded = 1;
}
