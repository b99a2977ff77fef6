// Windows programs of the dialog tests: the central object set up on a copy of the sample project and
// the chip data of a driver folder (the Linux build's: a cross build makes none), the dialog links
// installed, as the settings dialog's DllHx3Cap call has them.
#pragma once
#include <filesystem>
#include <string>

#include "chipdb/IcInfo.h"
#include "core/session/COzmiInfo.h"
#include "core/session/DriverState.h"
#include "core/session/Globals.h"
#include "core/session/ProjectPaths.h"
#include "dialogs/DialogLaunchers.h"
#include "ice/COzDriver.h"
#include "platform/SystemInfo.h"

namespace wintest {

// The project copy's folder; empty when the copy failed.
inline std::string SetUpDialogs(const std::string& driverDir, const std::string& project)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path work = fs::temp_directory_path(ec) / "hx-win-dialogs";
    fs::remove_all(work, ec);
    fs::create_directories(work, ec);
    fs::copy(project, work / "project", fs::copy_options::recursive, ec);
    if (ec)
        return {};
    const std::string copy = (work / "project").generic_string();
    platform::SetLanguageOverride(1033);
    gstrDriverPath = driverDir + "/Halvorin.dll";
    gstrOutputBase = copy + "/Objects/demo";
    gstrProjectBase = copy + "/demo_Target 1.cfg";
    gstrChipName = "OZ51F20";
    g_OzmiInfo.m_HostPaths.strFncFile = gstrProjectBase;
    g_OzmiInfo.m_HostPaths.strAppName = gstrDriverPath;
    g_OzmiInfo.SetHostCallbacks(DriverStateLink());
    g_OzmiInfo.SetIceDriver(&DevOZ4710ICE);
    g_OzmiInfo.SetChipInfo(&_gIcInfo);
    g_OzmiInfo.m_bMakeMode = 1;
    g_OzmiInfo.InitSession();
    InstallDialogLinks();
    return copy;
}

// SetUpDialogs once for the program, however many suites ask: the session keeps files of the project
// copy open, so a second copy over it fails.
inline const std::string& SetUpDialogsOnce(const std::string& driverDir, const std::string& project)
{
    static const std::string copy = SetUpDialogs(driverDir, project);
    return copy;
}

}  // namespace wintest
