// CHidIceDriver: the ICE driver object over the board's USB HID interfaces. Its device start tries
// the HID interfaces first (m_nHidMode = 1 when they open) and falls back to COzDriver's storage
// transport; in HID mode its operations go through the writer-mode link.
//
// The members named like COzDriver's non-virtual members take effect only when called on a
// CHidIceDriver itself.
#pragma once
#include <string>

#include "ice/COzDriver.h"
#include "ice/dormant/WriterModeLink.h"

class CHidIceDriver : public COzDriver {
public:
    CHidIceDriver() = default;

    using COZ4710ICE_Control::API_OZ4710_EnterICEMode;
    using COZ4710ICE_Control::API_OZ4710_ResetNoBreak;
    using COzDriver::API_ICE_ReadCodeAnyLen;
    using COzDriver::API_ICE_SetICEType;
    using COzDriver::API_ICE_WriteCodeAnyLen;

    BOOL API_ICE_SetICEType(HANDLE hDev, UINT unRomType, int nWaitPowerOn, int nBusy, int nIIC, BYTE byIceFlag1,
                            BYTE byIceFlag2, BYTE byWriteWord, BYTE byExtra) override;
    // 0 when the HID interfaces or a storage board were opened.
    int API_OZ4710_Init(BYTE byShowMessages) override;
    BOOL API_ICE_SetICEType(UINT unRomType, int nWaitPowerOn, int nBusy, int nIIC, BYTE byIceFlag1, BYTE byIceFlag2,
                            BYTE byWriteWord, BYTE byExtra) override;
    BOOL API_ICE_ReadCodeAnyLen(BYTE* pBuf, WORD wAddr, UINT unLen, UINT unRomType, BOOL bNvr) override;
    BOOL API_ICE_WriteCodeAnyLen(const BYTE* pData, WORD wAddr, UINT unSize, UINT unFlashSize, UINT unRomType,
                                 BOOL bNvr, BYTE bDelayMode) override;

    BOOL API_OZ4710_EnterICEMode(HANDLE hDev);
    BOOL API_OZ4710_ResetNoBreak(HANDLE hDev);
    BOOL API_ICE_ReadEEProm(HANDLE hDev, BYTE* pBuf, WORD wAddr, UINT unLen);
    int API_OZ4710_ResetTarget();
    BOOL RefreshFWVersion();
    BOOL GetFWVersionText(std::string& strText);
    const std::string& FWVersionText() const { return m_nHidMode ? m_strHidVersion : COzDriver::FWVersionText(); }

    int GetHidMode() const { return m_nHidMode; }
    CWriterModeLink& Link() { return m_Link; }

private:
    CWriterModeLink m_Link;
    int m_nHidMode = 0;
    std::string m_strHidVersion;
};
