// The driver's global objects, defined in one place so that they are built at load in this order and
// destroyed in the reverse order (the central object before the ICE driver object, which releases the
// board): the chip-information object, the LCD companions' shared segments, the application object,
// the ICE driver object, the central object. None of them touches a file, a device or the IDE while
// being built.
#include "core/CHalvorinApp.h"
#include "core/COzmiInfo.h"
#include "core/DialogLinks.h"
#include "core/DriverState.h"
#include "core/LcdLinks.h"
#include "core/ProjectPaths.h"
#include "chipdb/IcInfo.h"
#include "ice/COzDriver.h"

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
