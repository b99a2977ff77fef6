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
#include "core/HostLink.h"
#include "flash/FlowControl.h"
#include "flash/HexReader.h"
#include "flash/ProgressReporter.h"
#include "platform/Format.h"
#include "platform/WinTypes.h"

class CIcInfo;
class CLogFile;
class CXmlDocument;

class CFlashSession : public CChipSession
{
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

    // ---- project switches the flash flows read (the project option file sets them) --------------
    BYTE m_bIrcfO = 0;                    // IRCF_O: overwrite the oscillator trim
    BYTE m_bUnlockProtectPlusErase = 0;   // UNLOCK_PROTECT_PLUS_ERASE
    int m_nDbgSkipReadId = 0;             // DBG_SKIP_READ_ID
    BYTE m_bSkip33To3ACheck = 0;          // SKIP_33TO3A_CHECK
    BYTE m_bPageLock12K = 0;              // FUNC_PAGE_LOCK_WITH_12K (its plain value)
    BYTE m_bPageLockEnd4K = 0;            // FUNC_PAGE_LOCK_WITH_END_4K
    BYTE m_bForceErase = 0;               // FORCE_ERASE
    BYTE m_bShowMsgBoxBeforeDownload = 0; // SHOWMSGBOX_BEFOREDOWNLOAD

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
    // A message box with an OK button.
    void Box(const std::string& text) { ShowChipMessage(text); }

    // ---- flash objects (members of the central object) -----------------------------------------
    CProgressReporter m_Progress;
    CHexReader m_HexReader;
    CFlowControl m_FlowControl;
};
