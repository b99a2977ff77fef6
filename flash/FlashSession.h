// CFlashSession: the flash part of the driver's central object. COzmiInfo derives from it (instead of
// deriving from CChipSession directly, which this class already is), so the flash objects and the
// state the flash flows keep are the central object's own members, and the download entry points
// (PrepareDownloadImage, InitDevFlash, FlashLoad, DownloadCommand, ReadIdCommand, WriteIdCommand,
// DownloadHex) are its member functions.
//
// The central object answers the virtual calls below from its own members (images, IDE link,
// connect and stop, option save); tests derive their own session.
#pragma once
#include <string>

#include "chipdb/ChipSession.h"
#include "common/HostLink.h"
#include "flash/BurnFileMaker.h"
#include "flash/FlashCtrl.h"
#include "flash/FlowControl.h"
#include "flash/HexReader.h"
#include "flash/ProgressReporter.h"
#include "ice/IceSession.h"
#include "platform/Format.h"
#include "platform/WinTypes.h"

class CChipNotes;
class CIcInfo;
class CLogFile;
class COzDriver;
class CXmlDocument;

class CFlashSession : public CChipSession {
public:
    CFlashSession() = default;
    ~CFlashSession() override = default;
    CFlashSession(const CFlashSession&) = delete;
    CFlashSession& operator=(const CFlashSession&) = delete;

    // ---- what the central object provides -----------------------------------------------------
    // The chip-information object in use (_gIcInfo).
    virtual CIcInfo* GetChipInfo() = 0;
    // The deciphered chip-information XML (m_ChipInfoXml).
    virtual CXmlDocument& GetChipInfoXml() = 0;
    // The main log; null when there is none.
    virtual CLogFile* GetMainLog() = 0;
    // Addresses of the IDE's callback, window, message, flash-output flag and option values.
    virtual const HostLinkRecord& GetHostLink() = 0;
    // Status hook of the shared-state holder; it ignores the text.
    virtual void PostStatusText(const char* text) { (void)text; }
    // The IDE is told that the driver is disconnected (the registered message, wParam 5).
    virtual void TellDisconnected() { m_Progress.PostCount(HOST_MSG_DISCONNECTED, 1, true); }
    // The second chip-information object loaded beside _gIcInfo (m_SecondChipInfo).
    virtual CIcInfo* GetSecondChipInfo() = 0;
    // The ICE driver object (DevOZ4710ICE).
    virtual COzDriver* GetOzDriver() = 0;
    // The chip notes (m_ChipNotes).
    virtual CChipNotes* GetChipNotes() = 0;
    // The images of a connection, null while no target is connected: the program image (_pROMBuf),
    // the debug-vector image (_pNMIBuf) and the code read-back image (_pPageBuf); each is 64 KB of
    // bytes followed by 64 KB of marks.
    virtual BYTE* GetRomImage() = 0;
    virtual BYTE* GetNmiImage() = 0;
    virtual BYTE* GetPageImage() = 0;
    // 1 while the IDE only downloads, 0 once it handed over its debugger items.
    virtual BOOL IsDownloadOnly() = 0;
    // Connect (true means failure: nothing was connected) and stop of the target.
    virtual bool InitTarget() = 0;
    virtual void StopTarget() = 0;
    // Writes the project option file when set-up got as far as the chip-information XML.
    virtual void SaveProjectOptionsIfReady() = 0;
    // Result of the last burn-file build (nBurnMakeStatus: 1 made; 0, 11, 13 not).
    virtual BYTE GetBurnMakeStatus() = 0;
    virtual void SetBurnMakeStatus(BYTE status) = 0;
    // The output base: the project's output path without extension.
    virtual std::string GetOutputBase() = 0;
    // Makes the burn file of a connect (flags 0) and gives the maker's result; the CRC16 bytes it
    // computed go to crc[0] (low) and crc[1] (high).
    virtual int MakeDownloadBurnFile(CIcInfo& chip, const std::string& strPath, const std::string& strHexBase,
                                     BYTE* crc);
    // What the burn-file maker and the companion job need of the central object: its make mode (burn
    // files made for the companion leave the HEX reader's image alone), the driver version of the
    // trailer, and the project's names.
    virtual BOOL IsMakeMode() { return FALSE; }
    virtual std::string GetDriverVersion() const { return std::string(); }
    virtual CompanionJobPaths GetCompanionJobPaths() { return CompanionJobPaths(); }

    // ---- project switches the flash flows read (the project option file sets them) --------------
    BYTE m_bIrcfO = 0;                     // IRCF_O: overwrite the oscillator trim
    BYTE m_bUnlockProtectPlusErase = 0;    // UNLOCK_PROTECT_PLUS_ERASE
    int m_nDbgSkipReadId = 0;              // DBG_SKIP_READ_ID
    BYTE m_bSkip33To3ACheck = 0;           // SKIP_33TO3A_CHECK
    BYTE m_bPageLock12K = 0;               // FUNC_PAGE_LOCK_WITH_12K (its plain value)
    BYTE m_bPageLockEnd4K = 0;             // FUNC_PAGE_LOCK_WITH_END_4K
    BYTE m_bForceErase = 0;                // FORCE_ERASE
    BYTE m_bShowMsgBoxBeforeDownload = 0;  // SHOWMSGBOX_BEFOREDOWNLOAD

    // ---- state the flash flows keep ----------------------------------------------------------
    BYTE m_ExpectedCfg[2] = {0, 0};    // configuration bytes read from the chip at connect
    BYTE m_bExpectedCfgKnown = 0;      // m_ExpectedCfg holds a stable read of the last connect
    BYTE m_bChipUnlocked = 0;          // the connect unlocked a protected chip
    BYTE m_bUseSecondChip = 0;         // the chip-ID check switched to another chip description
    BYTE m_bChipWdtEnabled = 0;        // watchdog found on in the chip's configuration by FlashLoad
    DebugVectorLayout m_VectorLayout;  // debug vector and ICE section of the chip in use
    std::string m_strHexPrepared;      // the HEX file the download image was made from, as it was
    bool m_bHexPrepared = false;       // m_strHexPrepared holds it

    // ---- download entry points ---------------------------------------------------------------
    bool PrepareDownloadImage();
    // The HEX file is no longer the one the download image was made from (built again since, or gone):
    // a download would write the old program.
    bool HexChangedSincePrepared();
    int InitDevFlash();
    // bKeepTarget: the target stays connected at the end (debugging goes on in the same connection).
    int FlashLoad(bool bKeepTarget = false);
    bool DownloadCommand();
    bool ReadIdCommand(int& id);
    bool WriteIdCommand(int id);
    int DownloadHex(const char* hexPath, bool erase) { return m_FlashCtrl.DownloadHexFile(hexPath, erase); }

    // The limits the HEX reader applies for the chip in use.
    HexReadRules MakeHexReadRules();

    // ---- texts and boxes -----------------------------------------------------------------------
    // The message-table text of a key, "" when the key is missing.
    std::string MessageText(const char* key) const;
    // The message-table text when UseLanguageXml is on, else the fixed English text.
    std::string LanguageText(const char* key, const char* english) const;
    // The message-table text of a key used as a format for the arguments; the fixed English format
    // when the key is missing or empty, or when its conversions do not fit the arguments.
    template <class... A>
    std::string FormatText(const char* key, const char* fixedFormat, const A&... args) const
    {
        const std::string text = MessageText(key);
        return platform::FormatChecked(text.empty() ? std::string_view(fixedFormat) : std::string_view(text),
                                       fixedFormat, args...);
    }
    // The box of a program that uses the reserved bytes of the debug vector at uVector, naming them; as
    // LanguageText, the message table's text only when UseLanguageXml is on.
    std::string ReservedBytesText(DWORD uVector) const;
    // The text unchanged in the main log, when there is one.
    void LogText(const std::string& text);
    // A message box with an OK button; none once the board stopped answering (the driver says so once,
    // and what a flow would say next only follows from it).
    void Box(const std::string& text)
    {
        if (!BoardLost())
            ShowChipMessage(text);
    }
    // The chosen board stopped answering: a flow goes no further.
    bool BoardLost();

    // ---- flash objects (members of the central object) -----------------------------------------
    CProgressReporter m_Progress;
    CHexReader m_HexReader;
    CFlowControl m_FlowControl;
    CFlashCtrl m_FlashCtrl;
    CBurnFileMaker m_BurnFileMaker{this};
};

// What the ICE link needs of a chip; a session that joins the chip data and the ICE link answers
// CIceSession::GetIceChipParams with it.
IceChipParams IceChipParamsOf(const CIcInfo& chip);
