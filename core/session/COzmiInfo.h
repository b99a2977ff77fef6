// COzmiInfo: the driver's central object, one global (g_OzmiInfo) built when the library loads. The
// entries, dialogs and flash code reach the chip, the logs, the ICE driver object and the project
// switches through it.
//
// Set-up (InitSession) runs on each enumeration and on InitOzmi; a failed set-up stays failed for the
// life of the library. Connecting (InitTarget) does nothing before a set-up ran to its end or after a
// failed one. InitTarget and StopTarget pair around each debugging or download connection; the image
// buffers exist only between them.
#pragma once
#include <memory>
#include <string>

#include "chipdb/ChipNotes.h"
#include "chipdb/IcInfo.h"
#include "common/HostLink.h"
#include "common/LogFile.h"
#include "common/TextLines.h"
#include "common/XmlDocument.h"
#include "core/session/SharedStateHolder.h"
#include "flash/FlashSession.h"
#include "ice/IceSession.h"
#include "platform/WinTypes.h"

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
// The driver's own version; the main log names it even when the chip data customise the version shown.
inline constexpr char DRIVER_VERSION[] = "1.05.07.82.R";

class COzmiInfo : public CFlashSession, public CIceSession {
public:
    COzmiInfo();
    ~COzmiInfo() override;
    COzmiInfo(const COzmiInfo&) = delete;
    COzmiInfo& operator=(const COzmiInfo&) = delete;

    // What the library's unload does first, while the central object still stands (Globals.cpp): the
    // companion job of make mode, the host state "none", the temporary work folder removed.
    void RunUnloadActions();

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
    // True once a set-up ran to its end and none failed since the library was loaded.
    bool IsSetUp() const { return m_bSessionReady && !m_bSetupFailed; }

    // Project paths (set-up step 9): 1 when gstrDriverPath is empty, else 0.
    int DeriveProjectPaths();
    // The IDE's project file: 1 when it does not load as XML, else 0.
    int ReadProjectFile(const std::string& path);
    bool CheckProjectSaved();
    void ReadDebugInfo();
    // The deciphered chip-information XML of the driver folder, with a box on failure.
    bool LoadChipInfoXml();
    // Any enciphered chip-information file, quietly: 1 deciphered and loaded, else 0.
    int LoadEncipheredXml(const char* path, CXmlDocument& doc);
    std::string GetDriverVersion() const override;

    // Connect: true means failure (nothing was connected).
    bool InitTarget() override;
    void StopTarget() override;
    bool IsTargetConnected() const { return _pROMBuf != nullptr && _pNMIBuf != nullptr; }

    // Flash download driven by the IDE: 0 success, else failure. Nothing is downloaded without a
    // set-up that bound the flash objects. While debugging, FlashLoad keeps the board held: the caller
    // resumes the target, or lets it go.
    int InitDevFlash();
    int FlashLoad();
    int DownloadHex(const char* hexPath, bool erase);

    // The project option file ("<output base>_.ozd" and its ".bak"): true when it exists or could be
    // created.
    // pProblem: what makes a file that loads refused (a value named with its line).
    bool ProjectOptionsIO(bool bLoad, std::string* pProblem = nullptr);
    bool LoadProjectOptions(std::string* pProblem = nullptr) { return ProjectOptionsIO(true, pProblem); }
    bool SaveProjectOptions() { return ProjectOptionsIO(false); }
    // Saves when set-up got as far as the chip-information XML; false when the file could not be
    // written then. The IfReady form says so in the IDE's output window and the main log.
    bool TrySaveProjectOptions();
    void SaveProjectOptionsIfReady() override;
    // What the user is told when a setting could not be written into `path`.
    std::string SettingNotSavedText(const std::string& path) const;

    // ---- CChipSession -------------------------------------------------------------------------
    std::string GetDriverFolder() const override;
    std::string GetDriverName() const override;
    std::string GetChipName() const override;
    std::string GetTempFolder() const override;
    void ShowChipMessage(const std::string& text) override;
    void ShowChipNote(const std::string& title, const std::string& text, const std::string& checkCaption,
                      int kind) override;
    void PrintToHost(const std::string& text) override;
    void LogChipData(const std::string& line) override;

    // ---- CFlashSession --------------------------------------------------------------------------
    CIcInfo* GetChipInfo() override { return m_pChipInfo; }
    CXmlDocument& GetChipInfoXml() override { return m_ChipInfoXml; }
    CLogFile* GetMainLog() override { return &m_MainLog; }
    const HostLinkRecord& GetHostLink() override { return m_HostRefs; }
    CIcInfo* GetSecondChipInfo() override { return &m_SecondChipInfo; }
    COzDriver* GetOzDriver() override { return m_pOzDriver; }
    CChipNotes* GetChipNotes() override { return &m_ChipNotes; }
    BYTE* GetRomImage() override { return _pROMBuf.get(); }
    BYTE* GetNmiImage() override { return _pNMIBuf.get(); }
    BYTE* GetPageImage() override;
    BOOL IsDownloadOnly() override { return m_bDownloadOnly ? TRUE : FALSE; }
    BYTE GetBurnMakeStatus() override;
    void SetBurnMakeStatus(BYTE status) override;
    std::string GetOutputBase() override { return m_OutputBase; }
    BOOL IsMakeMode() override { return m_bMakeMode ? TRUE : FALSE; }
    // The burn-file link (BurnExports.cpp): the project's names for the companion job, and the job the
    // destructor writes in make mode when the chip data and the project's COMPILE_WITH_MAKEOZMI allow it.
    CompanionJobPaths GetCompanionJobPaths() override;
    void WriteCompanionJobAtUnload();

    // ---- CIceSession ----------------------------------------------------------------------------
    IceChipParams GetIceChipParams() override;
    std::string GetIceMessageText(const char* pszKey, const char* pszEnglish, bool bTableAlways) override;
    void HostPrint(const std::string& text) override;
    BOOL HideMakerName() override { return m_Custom.bEnable ? TRUE : FALSE; }
    UINT GetBreakpointSettle() override { return static_cast<UINT>(m_Settings.nBreakSettleCount); }
    HWND GetParentWindow() override;
    // The driver's resources: the instance handle the IDE handed over, else the library's own.
    HINSTANCE GetDialogResources() override;

    // The progress reporter's status texts go to the shared-state holder's hook.
    void PostStatusText(const char* text) override { m_SharedState.PostStatusText(text); }
    // Once for the connection attempt, as the entries' exit guard tells it.
    void TellDisconnected() override;

    CLogFile m_MainLog;
    CLogFile m_Log2;
    CLogFile m_Log3;
    HostPathTexts m_HostPaths;
    HostLinkRecord m_HostRefs;
    CChipNotes m_ChipNotes;
    CIcInfo* m_pChipInfo = nullptr;
    CIcInfo m_SecondChipInfo;
    COzDriver* m_pOzDriver = nullptr;
    CSharedStateHolder m_SharedState;
    CTextLines m_TextLines;

    std::unique_ptr<BYTE[]> _pNMIBuf;  // debug-vector image, made after the board answered
    std::unique_ptr<BYTE[]> _pROMBuf;  // program image: code, then marks

    BYTE m_SysCfg[kOptionBytes] = {};          // the project's system configuration bytes
    int m_OptionBytes[kOptionMenuBlock] = {};  // the project's option choices (the chip's FIRST)
    CSafeVector<std::string> m_ChipTexts;

    BYTE m_bVerifyDebugWrites = 1;

    // Project switches of the option file (the flash flows' own ones are in CFlashSession, ICE_MESS and
    // SYSCFG_ATK_ENABLE in CChipSession).
    BYTE m_bMultiLanguage = 0;
    BYTE m_bShowIrcf = 0;
    BYTE m_bShowMsgBoxBeforeReadCode = 0;
    BYTE m_bFlashE = 0;
    BYTE m_bCompileWithMakeOzmi = 0;
    int m_nDbgOzmiCopyFile = 0;
    BYTE m_bDbgLog = 0;
    int m_nDbgOzdFileNoEncrypt = 0;
    BYTE m_bSkipReadPc = 0;
    BYTE m_bSkipReadSfr = 0;
    BYTE m_bSkipReadXram = 0;

    BYTE m_bOptionFileNew = 0;
    BYTE m_bSetupFailed = 0;
    BYTE m_bDownloadOnly = 1;  // 0 once the IDE hands over a debugger item
    BYTE m_bMakeMode = 0;
    int m_bShowDbgDlg = 0;
    int m_bShowRiscvDlg = 0;
    BYTE m_bDebugInfoLoaded = 0;
    BYTE m_bF01Flag = 0;
    std::string m_OutputBase;
    CXmlDocument m_ChipInfoXml;
    BYTE m_bInitialised = 0;
    BYTE m_bSessionReady = 0;
    HINSTANCE m_hModules[2] = {nullptr, nullptr};
};

extern COzmiInfo g_OzmiInfo;
