// The QTP form generator as the General page opens it.
//
//   RunQtpFormDialog(pOzmiInfo, strChip, strFncFile, pIceOptionBytes, nOptionSize)
//       runs the "QTP Generator" dialog modally for the chip named on the General page and returns how
//       it ended (IDOK: a form was made; IDCANCEL). The central object is handed over, not looked up.
//       The opener has made the chip's empty-chip burn file ("<output base>_Empty" + burn-file
//       extension) before; strFncFile (the IDE's function-file path) and the chip's ICE option bytes
//       (OPT_ICE, nOptionSize of them) are the opener values the dialog keeps.
//   InstallQtpFormLink()
//       puts RunQtpFormDialog into the core's dialog links, through which the General page opens it
//       (done at load; tests call it after clearing them).
#pragma once
#include <string>

#include "platform/WinTypes.h"

class COzmiInfo;

int RunQtpFormDialog(COzmiInfo* pOzmiInfo, const std::string& strChip, const std::string& strFncFile,
                     const BYTE* pIceOptionBytes, int nOptionSize);
void InstallQtpFormLink();
