// EnumHx351 and DllHx3Cap: the IDE enumerates the target, hands over its project record and opens the
// driver's dialogs. Each set-up call repeats the whole set-up of the central object.
#include <cstring>

#include "chipdb/IcInfo.h"
#include "common/HostText.h"
#include "core/entry/OptionString.h"
#include "core/session/CHalvorinApp.h"
#include "core/session/COzmiInfo.h"
#include "core/session/DialogLinks.h"
#include "core/session/DriverState.h"
#include "core/session/Globals.h"
#include "core/session/HostOutput.h"
#include "core/session/ProjectPaths.h"
#include "flash/dormant/MivoThread.h"
#include "ice/COzDriver.h"
#include "platform/Path.h"
#include "platform/runtime/DebugOutput.h"

namespace {

// A project file of the IDE's was found by DllHx3Cap 0x6D; it then names the project base.
bool s_bProjectFileFound = false;
// The record's paths that filled their fields, as read.
std::string s_strCutDriverPath;
std::string s_strCutOutputBase;

// A path field of the record; `cut` keeps the text when it fills the field, as a path the IDE cut does.
template <std::size_t N>
std::string RecordPath(const char (&field)[N], std::string& cut)
{
    std::string text = HostFieldText(field);
    cut = strnlen(field, N) + 1 >= N ? text : std::string();
    return text;
}

void StoreDeviceAndChip(const HostProjectRecord& rec)
{
    gstrDeviceText = HostFieldText(rec.szDeviceText);
    gstrChipName = HostFieldText(rec.szChipName);
}

void StoreProjectHostPaths(const HostProjectRecord& rec)
{
    g_OzmiInfo.m_HostPaths.strPrjName = HostPointerText(rec.pszProjectFile);
    g_OzmiInfo.m_HostPaths.strPathHx3 = HostFieldText(rec.szOutputBase);
    g_OzmiInfo.m_HostPaths.strPjPath = HostFieldText(rec.szProjectPath2);
}

// The path with its extension (if its file name has one) replaced by `extension`.
std::string ReplaceExtension(const std::string& path, const char* extension)
{
    std::size_t nameStart = path.find_last_of("/\\");
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    const std::size_t dot = path.find_last_of('.');
    const std::string stem = dot != std::string::npos && dot >= nameStart ? path.substr(0, dot) : path;
    return stem + extension;
}

// Looks for the IDE's project file beside `path`; when it is there, it names the project base.
bool FindProjectFile(const std::string& path)
{
    if (path.empty())
        return false;
    const std::string projectFile = ReplaceExtension(path, ".hxproj");
    if (!platform::FileExists(platform::ToNativePath(projectFile)))
        return false;
    gstrProjectBase = ReplaceExtension(projectFile, "");
    s_bProjectFileFound = true;
    return true;
}

DWORD EnumerateProject(HostProjectRecord* argv)
{
    if (!argv)
        return HOST_TARGET_8051;
    _gDrvState.pHostProject = argv;
    gstrDriverPath = RecordPath(argv->szDriverPath, s_strCutDriverPath);
    // A path of 259 characters fills the field whole: the driver it names is there.
    if (!s_strCutDriverPath.empty() && platform::FileExists(platform::ToNativePath(gstrDriverPath)))
        s_strCutDriverPath.clear();
    gstrOutputBase = RecordPath(argv->szOutputBase, s_strCutOutputBase);
    gstrProjectFolder = HostPointerText(argv->pszProjectFile);
    StoreDeviceAndChip(*argv);
    gstrProjectBase = gstrOutputBase;
    StoreProjectHostPaths(*argv);

    g_OzmiInfo.SetIceDriver(&DevOZ4710ICE);
    g_OzmiInfo.SetChipInfo(&_gIcInfo);
    g_OzmiInfo.SetHostCallbacks(DriverStateLink());
    g_OzmiInfo.SetModuleHandles(theApp.GetInstanceHandle(), _gDrvState.hDrvInstance);
    g_OzmiInfo.m_bMakeMode = 0;
    g_OzmiInfo.InitSession();
    g_OzmiInfo.OpenTarmel(false);
    if (g_OzmiInfo.m_bSetupFailed)
        return HOST_TARGET_8051;
    g_MivoThread.Bind(&g_OzmiInfo, &g_OzmiInfo.m_nDbgOzmiCopyFile);
    g_MivoThread.Start();

    if (g_DialogLinks.pfnReadLcdViewSetting)
        g_DialogLinks.pfnReadLcdViewSetting((gstrOutputBase + "_.ozd").c_str());
    ParseOptionString(HostFieldText(argv->szOptions), _gDrvState.OptValues);
    return HOST_TARGET_8051;
}

// DllHx3Cap 1 (target set-up) and 0x6E (settings): set up, run the dialog, and on OK write the option
// string back into the IDE's record.
int RunSetupDialog(HostCapRecord* pCap, bool bSettings)
{
    if (!pCap)
        return 0;
    const std::string projectFile = HostPointerText(pCap->pszProjectFile);
    gstrDriverPath = HostPointerText(pCap->pszDriverPath);
    s_strCutDriverPath.clear();
    if (!bSettings || !s_bProjectFileFound)
        gstrProjectBase = projectFile;
    g_OzmiInfo.m_HostPaths.strFncFile = projectFile;
    g_OzmiInfo.m_HostPaths.strAppName = gstrDriverPath;

    g_OzmiInfo.SetHostCallbacks(DriverStateLink());
    g_OzmiInfo.SetIceDriver(&DevOZ4710ICE);
    g_OzmiInfo.SetChipInfo(&_gIcInfo);
    if (bSettings)
        g_OzmiInfo.m_bMakeMode = 1;
    g_OzmiInfo.InitSession();
    if (g_OzmiInfo.m_bSetupFailed)
        return 0;

    int (*pfnDialog)() = nullptr;
    if (bSettings) {
        pfnDialog = g_DialogLinks.pfnRunSettingDialog;
    } else {
        ParseOptionString(HostPointerText(pCap->pszOptions), _gDrvState.OptValues);
        pfnDialog = g_DialogLinks.pfnRunTargetSetupDialog;
    }
    if (!pfnDialog || pfnDialog() != 1)
        return 0;
    WriteOptionString(pCap->pszOptions, HOST_OPTION_TEXT_MIN, _gDrvState.OptValues);
    return 1;
}

void StoreProjectRecord(HostProjectRecord* argv)
{
    _gDrvState.pHostProject = argv;
    StoreDeviceAndChip(*argv);
}

void LookForProjectFile(HostProjectRecord* argv)
{
    StoreProjectRecord(argv);
    gstrOutputBase = RecordPath(argv->szOutputBase, s_strCutOutputBase);
    gstrProjectFolder = HostPointerText(argv->pszProjectFile);
    StoreProjectHostPaths(*argv);
    if (!FindProjectFile(HostPointerText(argv->pszProjectFile)))
        FindProjectFile(HostFieldText(argv->szProjectPath2));
}

}  // namespace

HX_EXPORT DWORD EnumHx351(HostProjectRecord* argv, DWORD nCode)
{
    platform::win::OutputDebugString(" ****EnumHx351\n");
    HostPrintf(" ****EnumHx351\n");
    switch (nCode) {
    case 2: return EnumerateProject(argv);
    case 0xF01: g_OzmiInfo.m_bF01Flag = 1; return 0;
    default: return 0;
    }
}

HX_EXPORT std::int32_t DllHx3Cap(DWORD nCode, void* argv)
{
    DebugPrintf("\n**- code=0x%X ==>in DllHx3Cap  in -**\n", static_cast<unsigned>(nCode));
    switch (nCode) {
    case 1:
        DebugPrintf("\n--- in 0x%X ---\n", static_cast<unsigned>(nCode));
        return RunSetupDialog(static_cast<HostCapRecord*>(argv), false);
    case 0x6E:
        DebugPrintf("\n--- in 0x%X ---\n", static_cast<unsigned>(nCode));
        return RunSetupDialog(static_cast<HostCapRecord*>(argv), true);
    case 2:
    case 100:
        DebugPrintf("\n--- in 0x%X ---\n", static_cast<unsigned>(nCode));
        if (argv)
            StoreProjectRecord(static_cast<HostProjectRecord*>(argv));
        return nCode == 2 ? static_cast<std::int32_t>(HOST_TARGET_8051) : 1;
    case 0x6D:
        DebugPrintf("\n--- in 0x%X ---\n", static_cast<unsigned>(nCode));
        if (argv)
            LookForProjectFile(static_cast<HostProjectRecord*>(argv));
        return 0;
    case 0xF01:
        DebugPrintf("\n--- in 0x%X ---\n", static_cast<unsigned>(nCode));
        g_OzmiInfo.m_bF01Flag = 1;
        return 0;
    default: return 0;
    }
}

std::string CutDriverPath() { return s_strCutDriverPath; }

std::string CutOutputBase() { return s_strCutOutputBase; }

void ResetEnumeration()
{
    s_bProjectFileFound = false;
    s_strCutDriverPath.clear();
    s_strCutOutputBase.clear();
}
