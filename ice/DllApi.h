/* The driver library's direct ICE entries: an outside program drives the ICE board through them
   without the IDE. Each forwards to one operation of the ICE driver object and returns its result.
   Buffers receive exactly the length asked for; ROM lengths are multiples of 256 from 256 to 65,280. */
#pragma once
#include "platform/WinTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

int DLLAPI_OZ4710_Init(void); /* 0 = a board was opened, 1 = none */
void DLLAPI_OZ4710_StopTarget(void);
int DLLAPI_OZ4710_RestartTarget(void); /* 0 = a board was opened, 1 = none */
int DLLAPI_OZ4710_ResetTarget(void);   /* 0, or 1 when a step failed */
BOOL DLLAPI_OZ4710_SetChipRest(void);
BOOL DLLAPI_OZ4710_EnterWriterMode(BYTE bySubMode);
BOOL DLLAPI_OZ4710_SetHWBreak(void);
BOOL DLLAPI_OZ4710_ClearHWBreak(void);
BOOL DLLAPI_OZ4710_SetBreakReturn(WORD wAddr, BYTE* pCtx64);
BOOL DLLAPI_OZ4710_ReadPC(BYTE* pBuf64);
BOOL DLLAPI_OZ4710_ReadAllSFR(BYTE* pBuf128);
BOOL DLLAPI_OZ4710_WriteAllSFR(BYTE* pBuf128);
BOOL DLLAPI_OZ4710_ReadROM(BYTE* pBuf, int nLen, UINT unRomType);
BOOL DLLAPI_OZ4710_WriteROM(BYTE* pData, int nLen, UINT unRomType);
BYTE DLLAPI_ICE_GetICECtrlStatus(void); /* 0xFF when the transfer failed */
BYTE DLLAPI_ICE_GetICEErrCode(void);    /* 0xFF when the transfer failed */
BOOL DLLAPI_ICE_SetClrBP(WORD wAddr, BYTE byData);
BOOL DLLAPI_ICE_SetRetroCode(BYTE byCode);
BOOL DLLAPI_ICE_ReadIRAM(BYTE* pBuf, BYTE byAddr, WORD wLen);
BOOL DLLAPI_ICE_WriteIRAM(BYTE* pData, BYTE byAddr, WORD wLen);
BOOL DLLAPI_ICE_ReadXRAM(BYTE* pBuf, WORD wAddr, WORD wLen);
BOOL DLLAPI_ICE_WriteXRAM(BYTE* pData, WORD wAddr, WORD wLen);
int DLLAPI_ICE_ReadCodeAnyLen(void); /* sends nothing; 0 */

#ifdef __cplusplus
}
#endif
