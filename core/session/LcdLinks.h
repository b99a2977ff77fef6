// The LCD editor link as the target code calls it. The link lives with the option dialogs, which are
// built on the driver core, so it fills these in when the library loads; where a link is empty (a
// build or test without it) the LCD view counts as off and there is no editor window.
//
//   LcdViewOn()                 the LCD view switch (project key LCD_VIEW)
//   LcdEditorWindowExists()     the editor's window is known and still a window
//   pfnShowEditor               make the editor topmost (no move, no size) and show it
//   pfnHideEditor               hide the editor window
//   pfnStartLcdEditor(pat, lcd) start or re-attach the editor: 1 linked, 0 the editor did not answer
//   pfnNotifyStart              tell the editor that debugging starts
//   pfnUpdateRamNotice          hand the LCD RAM image to the editor
//   pfnEditorTopmost            make the editor topmost (no move, no size)
//   pfnEditorToForeground       bring the editor to the foreground
//   pfnBreakSegmentByte         data byte 0 of the segment "shareBreakPoint_%d"; -1 when it is not
//                               mapped or the chip has no LCD RAM (the run then ends)
//   pfnStopLink                 target stop: tell the editor and put its window at the bottom
//
// g_LcdShare: the link's seven shared segments, global objects of the driver (Globals.cpp), made by the
// link when it starts the editor.
#pragma once
#include "platform/shm/SharedBlock.h"

inline constexpr int LCD_SHARE_COUNT = 7;
extern CShareMemory g_LcdShare[LCD_SHARE_COUNT];

struct LcdLinks {
    int (*pfnIsViewOn)() = nullptr;
    int (*pfnEditorWindowExists)() = nullptr;
    void (*pfnShowEditor)() = nullptr;
    void (*pfnHideEditor)() = nullptr;
    int (*pfnStartLcdEditor)(const char* pszPatternPath, const char* pszLcdFile) = nullptr;
    void (*pfnNotifyStart)() = nullptr;
    void (*pfnUpdateRamNotice)() = nullptr;
    void (*pfnEditorTopmost)() = nullptr;
    void (*pfnEditorToForeground)() = nullptr;
    int (*pfnBreakSegmentByte)() = nullptr;
    void (*pfnStopLink)() = nullptr;
};

extern LcdLinks g_LcdLinks;

inline bool LcdViewOn() { return g_LcdLinks.pfnIsViewOn && g_LcdLinks.pfnIsViewOn() != 0; }
inline bool LcdEditorWindowExists()
{
    return g_LcdLinks.pfnEditorWindowExists && g_LcdLinks.pfnEditorWindowExists() != 0;
}

// Calls a link when it is there.
template <class Fn, class... A>
void CallLcdLink(Fn pfn, A... args)
{
    if (pfn)
        pfn(args...);
}
