/*
 * Exports the driver to C callers: the entries forward to methods of the global DevOZ4710ICE
 * object and return their results, and none of them takes a device handle. DLLAPI_OZ4710_Init is
 * the entry that searches for and claims a board, so it comes before the entries that talk to one.
 */
#include "ice/DllApi.h"

#include "ice/COzDriver.h"

// 1 is byShowMessages, so refusals are also shown with ShowMessage.
HX_EXPORT int DLLAPI_OZ4710_Init(void) { return DevOZ4710ICE.API_OZ4710_Init(1); }
HX_EXPORT void DLLAPI_OZ4710_StopTarget(void) { DevOZ4710ICE.API_OZ4710_StopTarget(); }
HX_EXPORT int DLLAPI_OZ4710_RestartTarget(void) { return DevOZ4710ICE.API_OZ4710_RestartTarget(); }
HX_EXPORT int DLLAPI_OZ4710_ResetTarget(void) { return DevOZ4710ICE.API_OZ4710_ResetTarget(); }
// The exported name differs from the method it calls, API_OZ4710_SetChipReset.
HX_EXPORT BOOL DLLAPI_OZ4710_SetChipRest(void) { return DevOZ4710ICE.API_OZ4710_SetChipReset(); }
HX_EXPORT BOOL DLLAPI_OZ4710_EnterWriterMode(BYTE bySubMode)
{
    return DevOZ4710ICE.API_OZ4710_EnterWriterMode(bySubMode);
}
HX_EXPORT BOOL DLLAPI_OZ4710_SetHWBreak(void) { return DevOZ4710ICE.API_OZ4710_SetHWBreak(); }
HX_EXPORT BOOL DLLAPI_OZ4710_ClearHWBreak(void) { return DevOZ4710ICE.API_OZ4710_ClearHWBreak(); }
HX_EXPORT BOOL DLLAPI_OZ4710_SetBreakReturn(WORD wAddr, BYTE* pCtx64)
{
    return DevOZ4710ICE.API_OZ4710_SetBreakReturn(wAddr, pCtx64);
}
HX_EXPORT BOOL DLLAPI_OZ4710_ReadPC(BYTE* pBuf64) { return DevOZ4710ICE.API_OZ4710_ReadPC(pBuf64); }
HX_EXPORT BOOL DLLAPI_OZ4710_ReadAllSFR(BYTE* pBuf128) { return DevOZ4710ICE.API_OZ4710_ReadAllSFR(pBuf128); }
HX_EXPORT BOOL DLLAPI_OZ4710_WriteAllSFR(BYTE* pBuf128) { return DevOZ4710ICE.API_OZ4710_WriteAllSFR(pBuf128); }
HX_EXPORT BOOL DLLAPI_OZ4710_ReadROM(BYTE* pBuf, int nLen, UINT unRomType)
{
    // A negative length is refused here: cast to UINT it would become a very large count.
    if (nLen < 0)
        return FALSE;
    return DevOZ4710ICE.API_OZ4710_ReadROM(pBuf, static_cast<UINT>(nLen), unRomType, FALSE);
}
HX_EXPORT BOOL DLLAPI_OZ4710_WriteROM(BYTE* pData, int nLen, UINT unRomType)
{
    // Same check as for reading, before the cast to UINT.
    if (nLen < 0)
        return FALSE;
    return DevOZ4710ICE.API_OZ4710_WriteROM(pData, static_cast<UINT>(nLen), unRomType);
}
HX_EXPORT BYTE DLLAPI_ICE_GetICECtrlStatus(void) { return DevOZ4710ICE.API_ICE_GetICECtrlStatus(); }
HX_EXPORT BYTE DLLAPI_ICE_GetICEErrCode(void) { return DevOZ4710ICE.API_ICE_GetICEErrCode(); }
HX_EXPORT BOOL DLLAPI_ICE_SetClrBP(WORD wAddr, BYTE byData) { return DevOZ4710ICE.API_ICE_SetClrBP(wAddr, byData); }
HX_EXPORT BOOL DLLAPI_ICE_SetRetroCode(BYTE byCode) { return DevOZ4710ICE.API_ICE_SetRetroCode(byCode); }
HX_EXPORT BOOL DLLAPI_ICE_ReadIRAM(BYTE* pBuf, BYTE byAddr, WORD wLen)
{
    return DevOZ4710ICE.API_ICE_ReadIRAM(pBuf, byAddr, wLen);
}
HX_EXPORT BOOL DLLAPI_ICE_WriteIRAM(BYTE* pData, BYTE byAddr, WORD wLen)
{
    return DevOZ4710ICE.API_ICE_WriteIRAM(pData, byAddr, wLen);
}
HX_EXPORT BOOL DLLAPI_ICE_ReadXRAM(BYTE* pBuf, WORD wAddr, WORD wLen)
{
    return DevOZ4710ICE.API_ICE_ReadXRAM(pBuf, wAddr, wLen);
}
HX_EXPORT BOOL DLLAPI_ICE_WriteXRAM(BYTE* pData, WORD wAddr, WORD wLen)
{
    return DevOZ4710ICE.API_ICE_WriteXRAM(pData, wAddr, wLen);
}
HX_EXPORT int DLLAPI_ICE_ReadCodeAnyLen(void) { return 0; }
