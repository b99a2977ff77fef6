/*
 * Routes each ICE driver call either to COzDriver's storage path or to the writer-mode link
 * m_Link, chosen per call by m_nHidMode. API_OZ4710_Init or GetFWVersionText sets m_nHidMode to 1
 * once the HID interfaces open, and nothing here sets it back to 0. Code reads and writes first
 * store the NVR choice in g_nWriterNvrFlag. The link reads that global when it builds its entry
 * plan, so it must be set before each link transfer.
 */
#include "ice/dormant/HidIceDriver.h"

#include "ice/dormant/HidDevice.h"

// With a storage board the caller's handle is kept. In HID mode hDev is ignored, and the
// handle-free overload sends the type over the link.
BOOL CHidIceDriver::API_ICE_SetICEType(HANDLE hDev, UINT unRomType, int nWait, int nBusy, int nIIC, BYTE byIceFlag1,
                                       BYTE byIceFlag2, BYTE byWriteWord, BYTE byExtra)
{
    CIceOpLock lock;
    // The storage device choice sends the ICE type to each free board by its handle, before m_hDev
    // names one: those calls keep their handle.
    if (!m_nHidMode)
        return COzDriver::API_ICE_SetICEType(hDev, unRomType, nWait, nBusy, nIIC, byIceFlag1, byIceFlag2, byWriteWord,
                                             byExtra);
    return API_ICE_SetICEType(unRomType, nWait, nBusy, nIIC, byIceFlag1, byIceFlag2, byWriteWord, byExtra);
}

int CHidIceDriver::API_OZ4710_Init(BYTE byShowMessages)
{
    CIceOpLock lock;
    // HID is tried first. Only when the interfaces fail to open does the storage start run, and
    // its return value is passed back unchanged.
    if (g_HidDevice.Open(0, HID_ICE_VENDOR_ID, HID_ICE_PRODUCT_ID, HID_ICE_VERSION)) {
        m_nHidMode = 1;
        return 0;
    }
    return COzDriver::API_OZ4710_Init(byShowMessages);
}

BOOL CHidIceDriver::API_ICE_SetICEType(UINT unRomType, int nWait, int nBusy, int nIIC, BYTE byIceFlag1, BYTE byIceFlag2,
                                       BYTE byWriteWord, BYTE byExtra)
{
    CIceOpLock lock;
    if (!m_nHidMode)
        return COzDriver::API_ICE_SetICEType(unRomType, nWait, nBusy, nIIC, byIceFlag1, byIceFlag2, byWriteWord,
                                             byExtra);
    // byIceFlag2 and byExtra are not sent over HID. The delay-mode bit comes from the chip
    // parameters rather than from the caller.
    return m_Link.WriterSetICEType(unRomType, nWait, nBusy, nIIC, byIceFlag1, ChipParams().bDelayMode, byWriteWord);
}

BOOL CHidIceDriver::API_ICE_ReadCodeAnyLen(BYTE* pBuf, WORD wAddr, UINT unLen, UINT unRomType, BOOL bNvr)
{
    CIceOpLock lock;
    if (!m_nHidMode)
        return COzDriver::API_ICE_ReadCodeAnyLen(pBuf, wAddr, unLen, unRomType, bNvr);
    // Set before the link call because ReadWriterCode builds its entry plan from this global.
    g_nWriterNvrFlag = bNvr;
    return m_Link.ReadWriterCode(pBuf, wAddr, unLen, unRomType);
}

BOOL CHidIceDriver::API_ICE_WriteCodeAnyLen(const BYTE* pData, WORD wAddr, UINT unSize, UINT unFlashSize,
                                            UINT unRomType, BOOL bNvr, BYTE bDelayMode)
{
    CIceOpLock lock;
    if (!m_nHidMode)
        return COzDriver::API_ICE_WriteCodeAnyLen(pData, wAddr, unSize, unFlashSize, unRomType, bNvr, bDelayMode);
    g_nWriterNvrFlag = bNvr;
    // Only 0 and 1 are accepted, since the pair index below is derived from just those two area
    // choices.
    if (bNvr != 0 && bNvr != 1)
        return FALSE;
    // Pairs 1 to 4 of the chip's writer-control values, by delay mode and area.
    const int nPair = bDelayMode == 1 ? (bNvr ? 2 : 0) : (bNvr ? 3 : 1);
    // For example, delay mode 1 into NVR gives index 2, and delay mode 0 into main gives index 1.
    // Any delay mode other than 1 takes the second form.
    const IceSetCtrlPair pair = ChipParams().SETCTRL_VALUE[nPair];
    // An enabled pair switches to the memory-form write, using the pair's low byte as the control
    // value. Otherwise the plain code write runs.
    if (pair.byEnable)
        return m_Link.WriteWriterMemory(pData, wAddr, unSize, unFlashSize, unRomType, static_cast<BYTE>(pair.dwValue));
    return m_Link.WriteWriterCode(pData, wAddr, unSize, unFlashSize, unRomType);
}

BOOL CHidIceDriver::API_OZ4710_EnterICEMode(HANDLE hDev)
{
    if (!m_nHidMode)
        return COZ4710ICE_Control::API_OZ4710_EnterICEMode(hDev);
    return m_Link.WriterEnterICEMode();
}

BOOL CHidIceDriver::API_OZ4710_ResetNoBreak(HANDLE hDev)
{
    if (!m_nHidMode)
        return COZ4710ICE_Control::API_OZ4710_ResetNoBreak(hDev);
    return m_Link.WriterResetNoBreak();
}

BOOL CHidIceDriver::API_ICE_ReadEEProm(HANDLE hDev, BYTE* pBuf, WORD wAddr, UINT unLen)
{
    if (!m_nHidMode)
        return COZ4710ICE_Control::API_ICE_ReadEEProm(hDev, pBuf, wAddr, unLen);
    // The link takes a WORD length, so larger requests are refused rather than truncated.
    if (unLen > 0xFFFF)
        return FALSE;
    return m_Link.WriterReadCodeICE(pBuf, wAddr, static_cast<WORD>(unLen));
}

int CHidIceDriver::API_OZ4710_ResetTarget()
{
    CIceOpLock lock;
    if (!m_nHidMode)
        return COZ4710ICE_Control::API_OZ4710_ResetTarget();
    // The three steps run in order even when one fails, and each failure only shows a message. The
    // mode is still set to eIceMode and 0 is returned.
    if (!m_Link.WriterEnterICEMode())
        ShowMessage(MessageText("ICEMsg_EnterICEModeFailed", "Enter ICE mode failed!", true));
    if (!m_Link.WriterChipReset())
        ShowMessage(MessageText("ICEMsg_ChipResetFailed", "Chip reset failed!", true));
    if (!m_Link.WriterSetHWBreak())
        ShowMessage(MessageText("ICEMsg_SetHardwareBreakFailed", "Set hardware break failed!", true));
    _gEVMode = eIceMode;
    return 0;
}

BOOL CHidIceDriver::RefreshFWVersion()
{
    CIceOpLock lock;
    if (!m_nHidMode)
        return COzDriver::RefreshFWVersion();
    // A failed read leaves an empty version string, yet TRUE is returned either way.
    if (!m_Link.ReadWriterVersion(m_strHidVersion))
        m_strHidVersion.clear();
    return TRUE;
}

BOOL CHidIceDriver::GetFWVersionText(std::string& strText)
{
    CIceOpLock lock;
    // Unlike the other calls, this one opens the HID interfaces itself when not yet in HID mode,
    // so a version query can switch the driver into HID mode.
    if (!m_nHidMode && g_HidDevice.Open(0, HID_ICE_VENDOR_ID, HID_ICE_PRODUCT_ID, HID_ICE_VERSION))
        m_nHidMode = 1;
    if (!m_nHidMode)
        return COzDriver::GetFWVersionText(strText);
    RefreshFWVersion();
    strText = m_strHidVersion;
    return TRUE;
}
