// The link to the maker's LCD editor (Segwright.exe in the driver folder, main window "LCD Editor"):
// seven named 260-byte segments carry texts and data, WM_USER messages tell the editor which segment to
// read, and the project option file's section "Project LCD state" lets a later connect re-attach to an
// editor that still runs.
//
// The target code calls the link through core/session/LcdLinks.h, which this module fills at load:
//   StartLcdEditor(pat, lcd)   the connect: start or re-attach the editor and fill the segments;
//                              1 linked, 0 the editor did not answer WM_LCD_LINK in time (a box says so)
//   NotifyLcdEditorStart()     debugging starts (posted)
//   LCDUpdateRamNotice()       the LCD RAM image (with the LCD_ON SFR after the chip's LCD bytes) to
//                              segment 3, posted; nothing when the chip has 256 LCD bytes or more
//   NotifyLcdEditorStop()      the target stops (posted), then SendLcdFileName()
//   SendLcdFileName()          the project's LCD file (made, holding the chip name, when missing) to
//                              segment 1, posted
//
// The LCD page runs its own start ("Edit LCD File") through RunLcdEditorStart with its own style: every
// message sent and followed by a pause, its own owner window, the top of the z-order on a re-attach,
// and no stop after the editor's time-out. Its constructor calls ResetLcdStartCounter, so that the next
// start makes the segments afresh.
//
// bLcdView is the LCD view switch (project key LCD_VIEW): the editor is shown and fed while debugging.
// Everything runs on the IDE's threads without a lock, as the connect, the halts and the LCD page never
// overlap.
#pragma once
#include <string>

#include "platform/WinTypes.h"
#include "platform/window/Window.h"

extern int bLcdView;

inline constexpr char LCD_EDITOR_TITLE[] = "LCD Editor";
inline constexpr char LCD_EDITOR_PROGRAM[] = "Segwright.exe";

// Messages to the editor; lParam is always 0.
inline constexpr UINT WM_LCD_START = WM_USER + 1;        // debugging starts
inline constexpr UINT WM_LCD_STOP = WM_USER + 2;         // the target stops
inline constexpr UINT WM_LCD_RAM = WM_USER + 3;          // segment 3; wParam 256
inline constexpr UINT WM_LCD_FILENAME = WM_USER + 4;     // segment 1; wParam the text's length
inline constexpr UINT WM_LCD_CHIPINFO = WM_USER + 5;     // segment 2; wParam the text's length
inline constexpr UINT WM_LCD_PROJECTPATH = WM_USER + 6;  // segment 4; wParam the text's length + 1
inline constexpr UINT WM_LCD_LINK = WM_USER + 8;         // wParam the link number
inline constexpr UINT WM_LCD_OWNER = WM_USER + 9;        // segment 6; wParam the text's length
inline constexpr UINT WM_LCD_PATDIR = WM_USER + 10;      // segment 5; wParam the text's length + 1

inline constexpr UINT LCD_LINK_TIMEOUT_MS = 10000;  // for the editor's answer to WM_LCD_LINK
inline constexpr UINT LCD_START_PAUSE_MS = 300;

// The segments, in the order they are made; "%d" is the link number.
enum LcdSegment {
    LCD_SEG_FILENAME,     // "shareLCDFileName_%d": the LCD file, with NUL
    LCD_SEG_CHIPINFO,     // "shareChipInfo_%d": "NAME;SEG;COM;ADDR;ADDR1;", without NUL
    LCD_SEG_RAMDATA,      // "shareRPlaneRameData_%d": 256 bytes of LCD RAM
    LCD_SEG_PROJECTPATH,  // "shareProjectPath_%d": the project folder, with NUL
    LCD_SEG_PATDIR,       // "sharePatDir_%d": the pattern file, with NUL
    LCD_SEG_OWNER,        // "shareMivoHandle_%d": an owner window as "%X", with NUL
    LCD_SEG_BREAKPOINT,   // "shareBreakPoint_%d": written by the editor; data byte 0 = 1 ends a run
    LCD_SEGMENT_COUNT
};

// Process-wide state of the link.
HWND GetLcdEditorWindow();  // the editor window as last found; null when none was
int GetLcdStartCounter();   // completed starts since the segments were last made afresh
void ResetLcdStartCounter();
int GetLcdLinkNumber();  // the link number of the segments there are

// How a start talks to the editor.
struct LcdStartStyle {
    bool bSendEach = false;              // every message sent and followed by a pause (the LCD page);
                                         // else the connect's posts, with the chip text and the link sent
    HWND hOwner = nullptr;               // owner of the started editor; its number goes into segment 6
    HWND hReattachOrder = HWND_TOPMOST;  // z-order of a re-attached editor
    bool bGoOnAfterTimeout = false;      // the LCD page goes on after the time-out box
};

// The whole start or re-attach: 1 when linked (or going on), 0 when the editor did not answer.
int RunLcdEditorStart(const std::string& strPatternPath, const std::string& strLcdFile, const LcdStartStyle& style);

int StartLcdEditor(const char* pszPatternPath, const char* pszLcdFile);
void NotifyLcdEditorStart();
void LCDUpdateRamNotice();
void NotifyLcdEditorStop();
void SendLcdFileName();

// The chip text of segment 2: the chip name, then ";" and LCD_SEG, LCD_COM, LCD_ADDR - 0xF000 and
// LCD_ADDR1 - 0xF000 (0 when LCD_ADDR1 is 0) in decimal, then ";".
std::string LcdChipText();
// Makes the LCD file, one text line holding the chip name, when it cannot be read.
void MakeLcdFileIfMissing(const std::string& strLcdFile);
