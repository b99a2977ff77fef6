// The driver's global objects, defined in one place so that they are built at load in this order and
// destroyed in the reverse order (the central object before the ICE driver object, which releases the
// board): the chip-information object, the LCD companions' shared segments, the application object,
// the ICE driver object, the central object. None of them touches a file, a device or the IDE while
// being built, so ResetDriverGlobals (Globals.h) can build them afresh where they stand.
#include "core/session/Globals.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "chipdb/ChipSession.h"
#include "chipdb/IcInfo.h"
#include "core/session/CHalvorinApp.h"
#include "core/session/COzmiInfo.h"
#include "core/session/DialogLinks.h"
#include "core/session/DriverState.h"
#include "core/session/LcdLinks.h"
#include "core/session/ProjectPaths.h"
#include "flash/dormant/MivoThread.h"
#include "ice/COzDriver.h"
#include "ice/IceGlobals.h"

// Plain records, ready before anything runs.
DriverState _gDrvState;
DialogLinks g_DialogLinks;

std::string gstrDriverPath;
std::string gstrDriverFolder;
std::string gstrDriverName;
std::string gstrDriverIni;
std::string gstrBurnFolder;
char gszDriverFolder[512];
std::string gstrTempFolder;
std::string gstrOutputBase;
std::string gstrOutputName;
std::string gstrOutputFolder;
std::string gstrProjectBase;
std::string gstrProjectFolder;
std::string gstrProjectFileName;
std::string gstrProjectFilePath;
std::string gstrOutFolderName;
std::string gstrListingPath;
std::string gstrChipName;
char gszDeviceName[64];
std::string gstrDeviceText;

// 1. The chip-information object.
CIcInfo _gIcInfo;
// 2. The LCD companions' shared-segment objects.
CShareMemory g_LcdShare[LCD_SHARE_COUNT];
// 3. The application object.
CHalvorinApp theApp;
// 4. The ICE driver object.
COzDriver DevOZ4710ICE;
// 5. The central object.
COzmiInfo g_OzmiInfo;

namespace {

// The central object's part of the unload, kept out of its destructor so that a reset builds the object
// afresh without unloading anything. Built (dynamically) right after the central object, it goes right
// before it.
class CUnloadActions {
public:
    explicit CUnloadActions(COzmiInfo& ozmi) : m_Ozmi(ozmi) { }
    ~CUnloadActions() { m_Ozmi.RunUnloadActions(); }
    CUnloadActions(const CUnloadActions&) = delete;
    CUnloadActions& operator=(const CUnloadActions&) = delete;

private:
    COzmiInfo& m_Ozmi;
};
CUnloadActions s_UnloadActions(g_OzmiInfo);

// The ordered objects taken apart in the reverse order of their building, then built again in it. The
// application object holds nothing to put back.
void RebuildOrderedObjects()
{
    std::destroy_at(&g_OzmiInfo);
    std::destroy_at(&DevOZ4710ICE);
    std::destroy(std::rbegin(g_LcdShare), std::rend(g_LcdShare));
    std::destroy_at(&_gIcInfo);
    std::construct_at(&_gIcInfo);
    for (CShareMemory& share : g_LcdShare)
        std::construct_at(&share);
    std::construct_at(&DevOZ4710ICE);
    std::construct_at(&g_OzmiInfo);
}

void ClearProjectPaths()
{
    for (std::string* p : {&gstrDriverPath, &gstrDriverFolder, &gstrDriverName, &gstrDriverIni, &gstrBurnFolder,
                           &gstrTempFolder, &gstrOutputBase, &gstrOutputName, &gstrOutputFolder, &gstrProjectBase,
                           &gstrProjectFolder, &gstrProjectFileName, &gstrProjectFilePath, &gstrOutFolderName,
                           &gstrListingPath, &gstrChipName, &gstrDeviceText})
        p->clear();
    std::fill(std::begin(gszDriverFolder), std::end(gszDriverFolder), '\0');
    std::fill(std::begin(gszDeviceName), std::end(gszDeviceName), '\0');
}

}  // namespace

void ResetDriverGlobals()
{
    RebuildOrderedObjects();
    std::destroy_at(&_gDrvState);
    std::construct_at(&_gDrvState);
    ClearProjectPaths();

    ResetExtMenu();
    ResetRegisterView();
    ResetSoftBreaks();
    ResetMemoryMap();
    ResetEnumeration();
    ResetCompanionPointers();
    ResetHaltState();
    ResetCodeMemory();
    ResetSessionState();
}

void ResetGlobals()
{
    if (g_DialogLinks.pfnResetDialogGlobals)
        g_DialogLinks.pfnResetDialogGlobals();
    if (g_DialogLinks.pfnResetQtpGlobals)
        g_DialogLinks.pfnResetQtpGlobals();
    ResetDriverGlobals();
    ResetFlashGlobals();
    ResetChipdbGlobals();
    ResetIceGlobals();
}
