// The update check against the maker's web service. Nothing in the driver starts it: the operations
// are here whole so that a caller could, and they are tested with a stand-in client library.
//
//   BuildUpdateRequest(service, product, version)   the SOAP 1.1 call of GetNewFiles2: its one
//                                       parameter clientXmlstr carries, escaped, the document
//                                       root > oldFileInfo {progid, verno, buildno "000"}
//   TestConnectivity()                  the system's connection state; a box says "Off line!" or that
//                                       the modem is busy; true when connected
//   CheckDriverUpdate(...)              asks the client library whether a newer driver exists and
//                                       keeps the date of the check
//   CheckFirmwareUpdate(...)            the same for the ICE firmware; a newer one is downloaded into
//                                       the driver folder
//   IsUpdateCheckDue(now)               a month (30 days and an hour) since the last driver check
//
// The client library is "Fetchmere.dll" in the driver folder, loaded by its full path and only when
// it is a regular file of this user (or the system) that no one else may write. The driver never runs
// or installs what the client downloads: a downloaded firmware file must have a plain name and be a
// valid firmware file (it is removed otherwise), and only the update page writes firmware to a board.
// The service's address and the product codes belong to the client and the caller, not to the
// driver: they come in as settings.
//
// The dates live in the driver's own ini file (gstrDriverIni): "Check new version" with "Check save
// year", "Check save month", "Check save day"; "Check F/W new version" with "Check F/W save year",
// "Check F/W save month", "Check F/W save day". The file is made when it is missing.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "platform/WinTypes.h"
#include "platform/window/WinHandles.h"

struct WebUpdateSettings {
    std::string strServiceNamespace;  // the web service's namespace
    std::string strDriverProduct;     // the maker's product code of this driver
    std::string strFirmwareProduct;   // the product code of the ICE firmware
};

// The connection state as the system reports it: true when connected, with its flags.
using ConnectedStateProbe = std::function<bool(DWORD& dwFlags)>;
inline constexpr DWORD INTERNET_CONNECTION_LAN = 0x02;
inline constexpr DWORD INTERNET_CONNECTION_MODEM_BUSY = 0x08;
// Replaces the system's probe (tests); an empty function restores it.
void SetConnectedStateProbe(ConnectedStateProbe probe);

inline constexpr char kFirmwareRequestVersion[] = "3.b8";
inline constexpr char kWebClientLibrary[] = "Fetchmere.dll";

// Result of the last call of the client library (0 before any).
extern int g_nWebUpdateResult;

std::string BuildUpdateRequest(const std::string& strServiceNamespace, const std::string& strProduct,
                               const std::string& strVersion);
bool TestConnectivity();
// Result 0 from the client sends WM_CLOSE to hWndClose; result 4 with bShowLatest says the driver is
// the latest. Returns the client's result, -1 when the check could not run.
int CheckDriverUpdate(HWND hWnd, HWND hWndClose, bool bShowLatest, const WebUpdateSettings& settings,
                      std::time_t now = std::time(nullptr));
int CheckFirmwareUpdate(HWND hWnd, const WebUpdateSettings& settings, std::time_t now = std::time(nullptr));
bool IsUpdateCheckDue(std::time_t now = std::time(nullptr));
