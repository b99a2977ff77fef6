#include "ice/DllApi.h"

#include "ice/COzDriver.h"

// The driver object is defined with the driver's other ordered globals; until a build has it, the
// entries answer as with no board.
#pragma weak DevOZ4710ICE

namespace {
COzDriver* Ice() { return &DevOZ4710ICE; }
}  // namespace

HX_EXPORT int DLLAPI_OZ4710_Init(void) { return Ice() ? Ice()->API_OZ4710_Init(1) : 1; }
HX_EXPORT void DLLAPI_OZ4710_StopTarget(void) {
  if (Ice()) Ice()->API_OZ4710_StopTarget();
}
HX_EXPORT int DLLAPI_OZ4710_RestartTarget(void) { return Ice() ? Ice()->API_OZ4710_RestartTarget() : 1; }
HX_EXPORT int DLLAPI_OZ4710_ResetTarget(void) { return Ice() ? Ice()->API_OZ4710_ResetTarget() : 0; }
HX_EXPORT BOOL DLLAPI_OZ4710_SetChipRest(void) { return Ice() && Ice()->API_OZ4710_SetChipReset(); }
HX_EXPORT BOOL DLLAPI_OZ4710_EnterWriterMode(BYTE bySubMode) {
  return Ice() && Ice()->API_OZ4710_EnterWriterMode(bySubMode);
}
HX_EXPORT BOOL DLLAPI_OZ4710_SetHWBreak(void) { return Ice() && Ice()->API_OZ4710_SetHWBreak(); }
HX_EXPORT BOOL DLLAPI_OZ4710_ClearHWBreak(void) { return Ice() && Ice()->API_OZ4710_ClearHWBreak(); }
HX_EXPORT BOOL DLLAPI_OZ4710_SetBreakReturn(WORD wAddr, BYTE* pCtx64) {
  return Ice() && Ice()->API_OZ4710_SetBreakReturn(wAddr, pCtx64);
}
HX_EXPORT BOOL DLLAPI_OZ4710_ReadPC(BYTE* pBuf64) { return Ice() && Ice()->API_OZ4710_ReadPC(pBuf64); }
HX_EXPORT BOOL DLLAPI_OZ4710_ReadAllSFR(BYTE* pBuf128) { return Ice() && Ice()->API_OZ4710_ReadAllSFR(pBuf128); }
HX_EXPORT BOOL DLLAPI_OZ4710_WriteAllSFR(BYTE* pBuf128) { return Ice() && Ice()->API_OZ4710_WriteAllSFR(pBuf128); }
HX_EXPORT BOOL DLLAPI_OZ4710_ReadROM(BYTE* pBuf, int nLen, UINT unRomType) {
  if (nLen < 0) return FALSE;
  return Ice() && Ice()->API_OZ4710_ReadROM(pBuf, static_cast<UINT>(nLen), unRomType, FALSE);
}
HX_EXPORT BOOL DLLAPI_OZ4710_WriteROM(BYTE* pData, int nLen, UINT unRomType) {
  if (nLen < 0) return FALSE;
  return Ice() && Ice()->API_OZ4710_WriteROM(pData, static_cast<UINT>(nLen), unRomType);
}
HX_EXPORT BYTE DLLAPI_ICE_GetICECtrlStatus(void) { return Ice() ? Ice()->API_ICE_GetICECtrlStatus() : 0xFF; }
HX_EXPORT BYTE DLLAPI_ICE_GetICEErrCode(void) { return Ice() ? Ice()->API_ICE_GetICEErrCode() : 0xFF; }
HX_EXPORT BOOL DLLAPI_ICE_SetClrBP(WORD wAddr, BYTE byData) { return Ice() && Ice()->API_ICE_SetClrBP(wAddr, byData); }
HX_EXPORT BOOL DLLAPI_ICE_SetRetroCode(BYTE byCode) { return Ice() && Ice()->API_ICE_SetRetroCode(byCode); }
HX_EXPORT BOOL DLLAPI_ICE_ReadIRAM(BYTE* pBuf, BYTE byAddr, WORD wLen) {
  return Ice() && Ice()->API_ICE_ReadIRAM(pBuf, byAddr, wLen);
}
HX_EXPORT BOOL DLLAPI_ICE_WriteIRAM(BYTE* pData, BYTE byAddr, WORD wLen) {
  return Ice() && Ice()->API_ICE_WriteIRAM(pData, byAddr, wLen);
}
HX_EXPORT BOOL DLLAPI_ICE_ReadXRAM(BYTE* pBuf, WORD wAddr, WORD wLen) {
  return Ice() && Ice()->API_ICE_ReadXRAM(pBuf, wAddr, wLen);
}
HX_EXPORT BOOL DLLAPI_ICE_WriteXRAM(BYTE* pData, WORD wAddr, WORD wLen) {
  return Ice() && Ice()->API_ICE_WriteXRAM(pData, wAddr, wLen);
}
HX_EXPORT int DLLAPI_ICE_ReadCodeAnyLen(void) { return 0; }
