/*
 * Checks for a newer driver or firmware by calling entries of a client library in the driver
 * folder, sending a SOAP request built with pugixml. Both checks run in the same order: wait
 * cursor, connectivity test, library load, request, then the library call with the host window
 * sent WM_ENABLE false before and true after. Each call's result is also stored in
 * g_nWebUpdateResult. A firmware check downloads the file, then loads it as a firmware image and
 * deletes it if that fails. The date of a check goes into the driver ini, and IsUpdateCheckDue
 * reads back only the driver check's date.
 */
#include "dialogs/dormant/WebUpdate.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>

#include <pugixml.hpp>

#include "chipdb/ChipPaths.h"
#include "common/IniFile.h"
#include "core/session/COzmiInfo.h"
#include "core/session/ProjectPaths.h"
#include "dialogs/WaitCursor.h"
#include "ice/FirmwareImage.h"
#include "platform/Clock.h"
#include "platform/Path.h"
#include "platform/SystemInfo.h"
#include "platform/TextFile.h"
#include "platform/runtime/Module.h"
#include "platform/ui/MessageBox.h"
#include "platform/window/Window.h"

using namespace platform::ui;

int g_nWebUpdateResult = 0;

namespace {

// The client library's entries.
using PfnCallFetchmere = int (*)(const char* pszRequest, HWND hWnd, void* hLibrary);
using PfnCallWebCheckNewVersion = int (*)(const char* pszRequest, HWND hWnd, void* hLibrary, char* pszFileName,
                                          char* pszFolder, char* pszText1, char* pszText2, char* pszText3);
using PfnDownloadFiles = int (*)(HWND hWnd, void* hLibrary, const char* pszPath, const char* pszText);

// Results of the client library's calls, as this code compares them.
constexpr int kNewerDriverClosesWindow = 0;
constexpr int kNoNewerVersion = 4;
constexpr int kNewerFirmware = 3;
constexpr int kDownloaded = 1;

struct CheckDateKeys {
    const char* pszSection;
    const char* pszYear;
    const char* pszMonth;
    const char* pszDay;
};
// The driver and firmware dates sit in separate sections, but ReadCheckValue reads only the driver
// section.
constexpr CheckDateKeys kDriverDate{"Check new version", "Check save year", "Check save month", "Check save day"};
constexpr CheckDateKeys kFirmwareDate{"Check F/W new version", "Check F/W save year", "Check F/W save month",
                                      "Check F/W save day"};

std::mutex s_ProbeMutex;
// While empty, TestConnectivity falls back to SystemConnectedState. The mutex guards every read
// and write.
ConnectedStateProbe s_Probe;

bool SystemConnectedState(DWORD& dwFlags)
{
    // Only the LAN flag is ever set here, so the modem-busy box can appear only with a probe set
    // through SetConnectedStateProbe.
    dwFlags = platform::HasNetworkConnection() ? INTERNET_CONNECTION_LAN : 0;
    return dwFlags != 0;
}

// The client library, loaded only from a file that no one but its owner (this user or the system)
// can change, in a folder that others cannot write either.
class CClientLibrary {
public:
    explicit CClientLibrary(const std::string& path)
    {
        // Both the file and its folder must pass the check. Otherwise Load is never called and
        // nothing is loaded.
        if (platform::IsProtectedFromOthers(path) && platform::IsProtectedFromOthers(platform::FolderOf(path, false)))
            m_Module.Load(path);
    }

    void* Handle() const { return m_Module.Handle(); }
    template <class F>
    F Entry(const char* pszName) const
    {
        return m_Module.Entry<F>(pszName);
    }

private:
    platform::win::LoadedModule m_Module;
};

std::string ClientLibraryPath()
{
    return platform::ToNativePath(platform::JoinPath(gstrDriverFolder, kWebClientLibrary));
}

// EnableWindow: the window is told with WM_ENABLE.
void EnableHostWindow(HWND hWnd, bool bEnable)
{
    // A null window is skipped, so callers may pass null.
    if (hWnd)
        platform::win::SendMessage(hWnd, WM_ENABLE, bEnable ? 1 : 0, 0);
}

void WriteCheckDate(const CheckDateKeys& keys, std::time_t now)
{
    const std::string path = gstrDriverIni;
    std::tm today{};
    // With no ini path or no local time, nothing is written.
    if (path.empty() || !platform::LocalTime(now, today))
        return;
    // The ini writer changes only files that exist.
    platform::TextFile file;
    // Opening with "a+" creates a missing file without truncating an existing one, so the ini
    // writer then has a file to change.
    if (!file.Open(path, "a+") || !file.Close())
        return;
    // tm fields count years from 1900 and months from 0, so they are shifted to calendar numbers.
    SetIniValue(path.c_str(), keys.pszSection, keys.pszYear, std::to_string(today.tm_year + 1900).c_str());
    SetIniValue(path.c_str(), keys.pszSection, keys.pszMonth, std::to_string(today.tm_mon + 1).c_str());
    SetIniValue(path.c_str(), keys.pszSection, keys.pszDay, std::to_string(today.tm_mday).c_str());
}

int ReadCheckValue(const char* pszKey, int nDefault)
{
    char value[81] = {};
    if (!gstrDriverIni.empty())
        GetIniValue(gstrDriverIni.c_str(), kDriverDate.pszSection, pszKey, value, sizeof value);
    const int n = std::atoi(value);
    // A missing, empty or non-numeric value gives 0, and any value below 1 gives the default.
    // Month and day therefore reach IsCalendarDate as 1 or more.
    return n < 1 ? nDefault : n;
}

bool IsCalendarDate(int year, int month, int day)
{
    static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Short-circuit evaluation rejects a month above 12 before the table is indexed. The table
    // allows February 29 only for the leap test below to remove it in a common year: 1900 fails,
    // 2000 passes.
    if (year > 9999 || month > 12 || day > kDays[month - 1])
        return false;
    const bool bLeap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return !(month == 2 && day == 29 && !bLeap);
}

// Forces the last byte to zero so buffers the library filled can be read as C strings.
void Terminate(char* pszBuffer, std::size_t size) { pszBuffer[size - 1] = '\0'; }

}  // namespace

void SetConnectedStateProbe(ConnectedStateProbe probe)
{
    std::lock_guard<std::mutex> lock(s_ProbeMutex);
    s_Probe = std::move(probe);
}

std::string BuildUpdateRequest(const std::string& strServiceNamespace, const std::string& strProduct,
                               const std::string& strVersion)
{
    pugi::xml_document inner;
    pugi::xml_node info = inner.append_child("root").append_child("oldFileInfo");
    info.append_child("progid").text().set(strProduct.c_str());
    info.append_child("verno").text().set(strVersion.c_str());
    info.append_child("buildno").text().set("000");
    std::ostringstream innerText;
    // The inner document is saved without a declaration and set as element text. pugixml therefore
    // escapes its markup, for example "<" as "&lt;".
    inner.save(innerText, "", pugi::format_raw | pugi::format_no_declaration);

    pugi::xml_document envelope;
    pugi::xml_node decl = envelope.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    pugi::xml_node root = envelope.append_child("soap:Envelope");
    root.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
    root.append_attribute("xmlns:xsd") = "http://www.w3.org/2001/XMLSchema";
    root.append_attribute("xmlns:soap") = "http://schemas.xmlsoap.org/soap/envelope/";
    // The call element's default namespace is the service namespace passed in by the caller.
    pugi::xml_node call = root.append_child("soap:Body").append_child("GetNewFiles2");
    call.append_attribute("xmlns") = strServiceNamespace.c_str();
    call.append_child("clientXmlstr").text().set(innerText.str().c_str());
    std::ostringstream text;
    envelope.save(text, "", pugi::format_raw);
    return text.str();
}

bool TestConnectivity()
{
    ConnectedStateProbe probe;
    {
        std::lock_guard<std::mutex> lock(s_ProbeMutex);
        // The probe is copied under the lock and called outside it, so a replacement made during a
        // check does not affect that check.
        probe = s_Probe;
    }
    DWORD dwFlags = 0;
    const bool bConnected = probe ? probe(dwFlags) : SystemConnectedState(dwFlags);
    if (!bConnected)
        AfxMessageBox("Off line!", MB_OK);
    // Both boxes can appear, since the busy flag is tested whatever the connected result.
    if (dwFlags == INTERNET_CONNECTION_MODEM_BUSY)
        AfxMessageBox("MODEM被其他非INTERNET佔用", MB_OK);
    return bConnected;
}

int CheckDriverUpdate(HWND hWnd, HWND hWndClose, bool bShowLatest, const WebUpdateSettings& settings, std::time_t now)
{
    int nResult = -1;
    {
        CWaitCursor wait;
        if (!TestConnectivity())
            return -1;
        CClientLibrary client(ClientLibraryPath());
        if (auto pfnCall = client.Entry<PfnCallFetchmere>("CallFetchmere")) {
            const std::string request = BuildUpdateRequest(settings.strServiceNamespace, settings.strDriverProduct,
                                                           g_OzmiInfo.GetDriverVersion());
            EnableHostWindow(hWnd, false);
            nResult = g_nWebUpdateResult = pfnCall(request.c_str(), hWnd, client.Handle());
            EnableHostWindow(hWnd, true);
        }
    }
    // WM_CLOSE is sent only for result 0 and a non-null hWndClose.
    if (nResult == kNewerDriverClosesWindow && hWndClose)
        platform::win::SendMessage(hWndClose, WM_CLOSE, 0, 0);
    else if (nResult == kNoNewerVersion && bShowLatest)
        MessageBox(nullptr, "This is the latest version of Norpex .", "Ozmi", MB_OK);
    WriteCheckDate(kDriverDate, now);
    return nResult;
}

int CheckFirmwareUpdate(HWND hWnd, const WebUpdateSettings& settings, std::time_t now)
{
    // The download entry is optional, and only a missing check entry ends the call with -1.
    CWaitCursor wait;
    if (!TestConnectivity())
        return -1;
    CClientLibrary client(ClientLibraryPath());
    const auto pfnCheck = client.Entry<PfnCallWebCheckNewVersion>("CallWebCheckNewVersion");
    const auto pfnDownload = client.Entry<PfnDownloadFiles>("downloadfiles_char");
    if (!pfnCheck)
        return -1;
    char szFileName[256] = {};
    char szFolder[512] = {};
    char szText1[256] = {};
    char szText2[256] = {};
    char szText3[512] = {};
    // The folder buffer starts as the driver folder and the library may rewrite it. Copying at
    // most size - 1 bytes keeps the final zero.
    std::strncpy(szFolder, gstrDriverFolder.c_str(), sizeof szFolder - 1);
    const std::string request =
        BuildUpdateRequest(settings.strServiceNamespace, settings.strFirmwareProduct, kFirmwareRequestVersion);
    EnableHostWindow(hWnd, false);
    const int nResult = g_nWebUpdateResult =
        pfnCheck(request.c_str(), hWnd, client.Handle(), szFileName, szFolder, szText1, szText2, szText3);
    EnableHostWindow(hWnd, true);
    Terminate(szFileName, sizeof szFileName);
    Terminate(szFolder, sizeof szFolder);
    Terminate(szText3, sizeof szText3);
    // The name comes from the web service: it must not lead out of the folder.
    if (nResult != kNewerFirmware || !pfnDownload || !IsPlainChipName(szFileName))
        return nResult;
    // The download target is the plain file name joined to the folder the library returned.
    const std::string path = platform::ToNativePath(platform::JoinPath(szFolder, szFileName));
    // Any result other than kDownloaded returns without writing the firmware date.
    if (pfnDownload(hWnd, client.Handle(), path.c_str(), szText3) != kDownloaded)
        return nResult;
    CFirmwareImage image;
    std::string strError;
    // A file that does not load as firmware is deleted and its error is shown. No date is written,
    // so the next check repeats.
    if (image.Load(path, strError) != CFirmwareImage::Result::Loaded) {
        platform::RemoveFile(path);
        AfxMessageBox("The downloaded firmware file is damaged and was removed.\n" + strError, MB_OK);
        return nResult;
    }
    // The firmware date is written only after a file was downloaded and loaded as firmware.
    WriteCheckDate(kFirmwareDate, now);
    return nResult;
}

bool IsUpdateCheckDue(std::time_t now)
{
    int year = ReadCheckValue(kDriverDate.pszYear, 2008);
    int month = ReadCheckValue(kDriverDate.pszMonth, 10);
    int day = ReadCheckValue(kDriverDate.pszDay, 5);
    // A stored date that is not a real calendar date falls back wholly to the default.
    if (!IsCalendarDate(year, month, day)) {
        year = 2008;
        month = 10;
        day = 5;
    }
    std::tm last{};
    last.tm_year = year - 1900;
    last.tm_mon = month - 1;
    last.tm_mday = day;
    // tm_isdst -1 lets mktime decide daylight saving for the local date.
    last.tm_isdst = -1;
    const std::time_t lastTime = std::mktime(&last);
    // A check is due when mktime fails or now is at least 2,595,600 seconds (30 × 86,400 + 3,600)
    // past the last check.
    return lastTime == static_cast<std::time_t>(-1) || now >= lastTime + 30 * 24 * 3600 + 3600;
}
