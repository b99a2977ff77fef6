// CChipSession: what the chip database needs of the central object. COzmiInfo derives from it, so the
// records below are its own members (m_MessageTable, m_Custom, m_Settings and the flags the option rules
// write), and it answers the virtual calls from its project paths and its ways to the user.
// CIcInfo::AttachSession and CChipNotes::Bind take a COzmiInfo* through this base.
//
// Tests derive their own session to record the messages.
#pragma once
#include "common/MessageTable.h"
#include "platform/WinTypes.h"

#include <string>

// Customisation of the chip-information XML (Customization element).
struct ChipCustomRecord {
    BYTE bEnable = 0;
    BYTE bVersionChange = 0;
    BYTE bNameChange = 0;  // custom burn-file name; chip description files are stored enciphered
    std::string strVersion;
    std::string strName = "ozmi";
    std::string strExtension = ".ozmi";
};

// Driver-wide settings of the chip-information XML (Setting element).
struct ChipSettingsRecord {
    BYTE bShowIdWhileCheckId = 0;
    BYTE bSkipFinalHardwareReset = 0;
    BYTE bDisableFlowDelayTime = 0;  // DisableFlow_DelayTime_HardwareReset
    std::string FirmwareFile;        // a plain file name, or "" when the data named none usable
    int READID_RETRY_COUNT = 0;
    int READID_DELAY_TIME = 0;
    int nBreakSettleCount = 1;
    BYTE UseLanguageXml = 0;
    BYTE bCompileWithMakeOzmi = 0;  // the chip data allow the companion job and "Compile + Make"
};

class CChipSession {
public:
    virtual ~CChipSession() = default;

    // The driver folder (where Halvorin.xml and lib/Option live) and the driver's file title.
    virtual std::string GetDriverFolder() const = 0;
    virtual std::string GetDriverName() const = 0;
    // The chip the IDE or the companion selected.
    virtual std::string GetChipName() const = 0;
    // The set-up's private work folder for plain copies of enciphered data; "" before set-up made it.
    virtual std::string GetTempFolder() const = 0;

    // A message box with an OK button.
    virtual void ShowChipMessage(const std::string& text) = 0;
    // The note dialog with "Do not show next time" (kind 0 stores ICE_MESS, kind 1 AP_MESS).
    virtual void ShowChipNote(const std::string& title, const std::string& text, const std::string& checkCaption,
                              int kind) = 0;
    // Text for the IDE's output window.
    virtual void PrintToHost(const std::string& text) = 0;
    // A line for the main log (chip data that were refused, and why).
    virtual void LogChipData(const std::string& line) { (void)line; }

    // The message-table text of a key; FALSE (text untouched) when the key is absent.
    BOOL GetText(const std::string& key, std::string& text) const { return m_MessageTable.GetMessageText(key, text); }

    CMessageTable m_MessageTable;
    ChipCustomRecord m_Custom;
    ChipSettingsRecord m_Settings;
    BYTE m_bCrc16Allowed = 0;  // Setting/OnChipCRC16
    BYTE m_bCrc16Option = 0;   // the option bytes switch on-chip CRC16 on
    BYTE m_bWdtEnabled = 0;    // watchdog-enabled flag of the option rules
    BYTE m_bWdtAlternate = 0;  // watchdog off through its alternate value
    BYTE m_bDownloadRequested = 0;
    BYTE m_bAtkEnable = 0;        // project switch SYSCFG_ATK_ENABLE
    BYTE m_bIceMess = 0;          // project switch ICE_MESS
    BYTE m_bWdtDisableShown = 0;  // "WDTEDisable" is shown once per loaded driver
};

// Driver-wide switches of the dialogs that the chip database reads: AP notes are shown (AP_MESS), and
// the General page has marked an option choice as changed.
extern int bShowApMessage;
extern int bOptionChanged;
// Both switches back to their values at load.
void ResetChipdbGlobals();
