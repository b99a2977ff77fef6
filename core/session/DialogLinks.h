// The entry points of the layers above the driver core (the option dialogs, the QTP generator) that the
// host entries and the global reset call. Those layers are built on the core, so they fill these in when
// the library loads; where a link is empty (a build or test without them) the caller acts as if the
// dialog was cancelled or had nothing to do.
#pragma once
#include <string>

#include "common/HostRecords.h"
#include "platform/WinTypes.h"

class COzmiInfo;

struct DialogLinks {
    int (*pfnRunTargetSetupDialog)() = nullptr;                         // DllHx3Cap 1: 1 = OK
    int (*pfnRunSettingDialog)() = nullptr;                             // DllHx3Cap 0x6E: 1 = OK
    int (*pfnReadLcdViewSetting)(const char* pszOptionFile) = nullptr;  // EnumHx351 2
    // The note with "Do not show next time" (kind 0 ICE notes, 1 AP notes); the dialog's result.
    int (*pfnShowNoteDialog)(const char* pszTitle, const char* pszText, const char* pszCheckCaption, int showCheck,
                             int kind) = nullptr;
    void (*pfnToggleTouchWatch)(ExtMenuRow* pRow) = nullptr;  // the extension-menu row
    void (*pfnUpdateTouchWatch)() = nullptr;
    void (*pfnCloseTouchWatch)(ExtMenuDialog* pDialog) = nullptr;
    // The General page's QTP form generator (qtp/QtpForm.h: RunQtpFormDialog).
    int (*pfnRunQtpFormDialog)(COzmiInfo* pOzmiInfo, const std::string& strChip, const std::string& strFncFile,
                               const BYTE* pIceOptionBytes, int nOptionSize) = nullptr;
    // The globals of the dialogs and of the QTP generator back as at load (ResetGlobals).
    void (*pfnResetDialogGlobals)() = nullptr;
    void (*pfnResetQtpGlobals)() = nullptr;
};

extern DialogLinks g_DialogLinks;
