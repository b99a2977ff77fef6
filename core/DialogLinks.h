// The option dialogs' entry points that the host entries call. The dialogs subsystem is built on the
// driver core, so it fills these in when the library loads; where a link is empty (a build or test
// without the dialogs) the entry acts as if the dialog was cancelled or had nothing to do.
#pragma once
#include "common/HostRecords.h"

struct DialogLinks {
    int (*pfnRunTargetSetupDialog)() = nullptr;           // DllHx3Cap 1: 1 = OK
    int (*pfnRunSettingDialog)() = nullptr;               // DllHx3Cap 0x6E: 1 = OK
    int (*pfnReadLcdViewSetting)(const char* pszOptionFile) = nullptr;  // EnumHx351 2
    // The note with "Do not show next time" (kind 0 ICE notes, 1 AP notes); the dialog's result.
    int (*pfnShowNoteDialog)(const char* pszTitle, const char* pszText, const char* pszCheckCaption, int showCheck,
                             int kind) = nullptr;
    void (*pfnToggleTouchWatch)(ExtMenuRow* pRow) = nullptr;  // the extension-menu row
    void (*pfnUpdateTouchWatch)() = nullptr;
    void (*pfnCloseTouchWatch)(ExtMenuDialog* pDialog) = nullptr;
};

extern DialogLinks g_DialogLinks;
