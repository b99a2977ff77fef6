// What the ICE link needs of the driver's central object, which binds itself with
// COzDriver::AttachSession: the selected chip's ICE parameters, the main log, message texts, the IDE's
// output window and two settings. The ICE link never reaches the chip database or the driver core
// otherwise.
#pragma once
#include <string>

#include "platform/WinTypes.h"
#include "platform/window/WinHandles.h"

class CLogFile;

struct IceSetCtrlPair {
    BYTE byEnable = 0;
    DWORD dwValue = 0;
};

// The fields of the selected chip that the ICE link reads, under the chip database's names.
struct IceChipParams {
    UINT unICROM_TYPE = 0;
    UINT ICROM_DLTIME = 0;
    UINT ICROM_BUSY = 0;
    UINT ICROM_IIC2 = 0;
    BYTE IceOptFlag0 = 0;   // first ICE flag
    BYTE IceDelayFlag = 0;  // second ICE flag
    BYTE bWriteWord = 0;    // write-word flag
    UINT nWriteWordUnit = 1;
    BYTE bDelayMode = 0;
    UINT OPT_SADDR = 0;
    IceSetCtrlPair SETCTRL_VALUE[4];
    char ICE_NAME[64] = {};
};

class CIceSession {
public:
    virtual ~CIceSession() = default;
    virtual IceChipParams GetIceChipParams() = 0;
    // The main log; null when there is none.
    virtual CLogFile* GetMainLog() = 0;
    // The message-table text of a key when the chip data switches the message table on (bTableAlways:
    // whatever that switch says) and the key is there; else the fixed English text.
    virtual std::string GetIceMessageText(const char* pszKey, const char* pszEnglish, bool bTableAlways) = 0;
    // Text to the IDE's output window.
    virtual void HostPrint(const std::string& text) = 0;
    // The customisation hides the maker's name.
    virtual BOOL HideMakerName() = 0;
    // Breakpoint settle setting: milliseconds to wait after a breakpoint byte is placed.
    virtual UINT GetBreakpointSettle() = 0;
    // The IDE's parent window for dialogs.
    virtual HWND GetParentWindow() = 0;
    // The module the driver's dialog resources come from, switched to while the link shows a dialog;
    // null leaves the current one.
    virtual HINSTANCE GetDialogResources() { return nullptr; }
};
