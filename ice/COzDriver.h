// COzDriver: the ICE driver object the rest of the driver holds (the one global DevOZ4710ICE). It adds
// to COzDriverBase the binding to the central object (AttachSession), the chosen board's handle
// m_hDev (taken at the device start; every stored-handle form goes to it), the run-state and busy
// rules of code writes, the two-byte configuration rule, the firmware version text and the switches
// the download flow sets.
//
// Globals: DevOZ4710ICE is declared here and defined in the driver core's translation unit of ordered
// globals, after the application object and before the central object.
#pragma once
#include <string>

#include "ice/COzDriverBase.h"

class COzDriver : public COzDriverBase {
public:
    COzDriver();
    ~COzDriver() override;

    using COZ4710ICE_Control::API_ICE_ReadCodeAnyLen;
    using COZ4710ICE_Control::API_OZ4710_ReadROM;
    using COzDriverBase::API_ICE_ReadXRAM;
    using COzDriverBase::API_ICE_SetICEType;
    using COzDriverBase::API_ICE_UnlockProtect;
    using COzDriverBase::API_ICE_WriteCodeAnyLen;
    using COzDriverBase::API_ICE_WriteXRAM;
    using COzDriverBase::API_OZ4710_SetChipReset;
    using COzDriverBase::PowerOnReset;

    // Device start (0 when a board was opened) and stop.
    virtual int API_OZ4710_Init(BYTE byShowMessages);
    virtual void API_OZ4710_StopTarget();
    // Device stop and start with messages; m_hDev follows the new board.
    int API_OZ4710_RestartTarget();

    virtual BOOL API_OZ4710_SetChipReset();
    virtual BOOL API_OZ4710_ReadROM(BYTE* pBuf, UINT unLen, UINT unRomType, BOOL bFlag);
    BOOL API_ICE_ReadXRAM(BYTE* pBuf, WORD wAddr, WORD wLen) override;
    virtual BOOL API_ICE_WriteXRAM(const BYTE* pData, WORD wAddr, WORD wLen);
    // XDATA written and read back on the chosen board: the bytes read back are the board's verdict, so a
    // write it acknowledged without doing fails (for memory that reads back what was written).
    BOOL WriteXramReadBack(const BYTE* pData, WORD wAddr, WORD wLen);
    virtual BOOL API_ICE_SetICEType(UINT unRomType, int nWaitPowerOn, int nBusy, int nIIC, BYTE byIceFlag1,
                                    BYTE byIceFlag2, BYTE byWriteWord, BYTE byExtra);
    virtual BOOL API_ICE_UnlockProtect(UINT unRomType, BYTE bErase, BYTE byFill);
    virtual BOOL API_ICE_ReadCodeAnyLen(BYTE* pBuf, WORD wAddr, UINT unLen, UINT unRomType, BOOL bNvr);
    virtual BOOL API_ICE_WriteCodeAnyLen(const BYTE* pData, WORD wAddr, UINT unSize, UINT unFlashSize, UINT unRomType,
                                         BOOL bNvr, BYTE bDelayMode);

    // Binds the central object: its chip parameters, main log and texts.
    COzDriver* AttachSession(CIceSession* pSession);
    CIceSession* Session() const { return m_pSession; }
    // The firmware version of the board: "No Device" and FALSE when there is none.
    BOOL GetFWVersionText(std::string& strText);
    // Asks g_hDev's board for its version: the version text, "" for firmware too old to say it; FALSE
    // (and "") when the version could not be read.
    BOOL RefreshFWVersion();
    const std::string& FWVersionText() const { return m_strFWVersion; }
    // TRUE when the board's firmware is older than strVersion ("3.b9": major and minor in hexadecimal,
    // compared as numbers: 3.c is older than 3.b8). Firmware too old to say its version is older than
    // any; so is every version when strVersion is no version text, as nothing shows the board new enough.
    BOOL IsFWVersionBelow(const std::string& strVersion) const;
    // Reads the board's error code and logs its text; returns the code.
    BYTE LogICEErrCode();
    void EnableEnterWriterMode(BYTE byOn) { m_byWriterEntry = byOn; }
    void EnableSoftwareReset(BYTE byOn) { m_bySoftwareReset = byOn; }
    BOOL PowerOnReset();
    void EnableWriteSystemConfig2Byte(BYTE byOn);
    BYTE GetWriteSystemConfig2Byte() const { return m_byConfig2Byte; }

    HANDLE GetDeviceHandle() const { return m_hDev; }
    int IsConnected() const { return m_nConnected; }

private:
    // m_hDev and the connected mark follow the board the device start chose.
    void FollowChosenBoard();
    void LogLinkMode() const;
    // The text of a board error code to the main log.
    void LogErrorText(BYTE byCode) const;

    std::string m_strFWVersion;
    int m_nConnected = 0;
    HANDLE m_hDev = nullptr;
    BYTE m_byConfig2Byte = 0;
};

extern COzDriver DevOZ4710ICE;
