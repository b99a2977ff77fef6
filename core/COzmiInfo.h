// COzmiInfo: the driver's central object, one global (g_OzmiInfo) built when the library loads. The
// entries, dialogs and flash code reach the chip, the logs, the ICE driver object and the project
// switches through it.
//
// Set-up (InitSession) runs on each enumeration and on InitOzmi; a failed set-up stays failed for the
// life of the library, and connecting (InitTarget) then does nothing. InitTarget and StopTarget pair
// around each debugging or download connection; the image buffers exist only between them.
#pragma once
#include <memory>
#include <string>

#include "core/HostLink.h"
#include "core/common/LogFile.h"
#include "platform/WinTypes.h"

class CIcInfo;
class COzDriver;

// The IDE's texts logged at set-up: prjname, pathHx3, AppName, pjPath, FncFile.
struct HostPathTexts {
    std::string strPrjName;
    std::string strPathHx3;
    std::string strAppName;
    std::string strPjPath;
    std::string strFncFile;
};

inline constexpr std::size_t TARGET_IMAGE_SIZE = 0x20000;  // 64 KB of code, then 64 KB of marks

class COzmiInfo {
public:
    COzmiInfo();
    ~COzmiInfo();
    COzmiInfo(const COzmiInfo&) = delete;
    COzmiInfo& operator=(const COzmiInfo&) = delete;

    void SetIceDriver(COzDriver* pDriver) { m_pOzDriver = pDriver; }
    void SetChipInfo(CIcInfo* pChip) { m_pChipInfo = pChip; }
    void SetHostCallbacks(const HostLinkRecord& link) { m_HostRefs = link; }
    void SetModuleHandles(HINSTANCE hApp, HINSTANCE hDrv)
    {
        m_hModules[0] = hApp;
        m_hModules[1] = hDrv;
    }

    // The set-up; the result is m_bSetupFailed.
    BYTE InitSession();
    void OpenTarmel(bool bShow);

    // Connect: true means failure (nothing was connected).
    bool InitTarget();
    void StopTarget();
    bool IsTargetConnected() const { return _pROMBuf != nullptr && _pNMIBuf != nullptr; }

    // Flash download driven by the IDE: 0 success, else failure.
    int InitDevFlash();
    int FlashLoad();

    bool SaveProjectOptions();
    void SaveProjectOptionsIfReady();

    CLogFile m_MainLog;
    CLogFile m_Log2;
    CLogFile m_Log3;
    HostPathTexts m_HostPaths;
    HostLinkRecord m_HostRefs;
    CIcInfo* m_pChipInfo = nullptr;
    COzDriver* m_pOzDriver = nullptr;

    std::unique_ptr<BYTE[]> _pNMIBuf;  // debug-vector image, made after the board answered
    std::unique_ptr<BYTE[]> _pROMBuf;  // program image: code, then marks

    BYTE m_bVerifyDebugWrites = 1;
    BYTE m_bSetupFailed = 0;
    BYTE m_bDownloadOnly = 1;  // 0 once the IDE hands over a debugger item
    BYTE m_bMakeMode = 0;
    BYTE m_bF01Flag = 0;
    BYTE m_bInitialised = 0;
    std::string m_OutputBase;
    HINSTANCE m_hModules[2] = {nullptr, nullptr};
};

extern COzmiInfo g_OzmiInfo;
