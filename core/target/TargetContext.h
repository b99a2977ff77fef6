// What the target control code (memory, run control, registers, breakpoints) needs of the rest of the
// driver, in one place: the selected chip and its rules, the ICE driver object and the chosen board, the
// central object's images and switches, message texts and boxes.
//
//   TargetChip(), TargetIce(), TargetDevice()   _gIcInfo, DevOZ4710ICE, the board it has chosen
//   ProgramImage(), PageImage(), VectorImage()  the connection's 128 KB images (64 KB of bytes, then
//                                               64 KB of marks); null while no target is connected
//   IsXdataWriteChip(chip)                      chips whose XDATA writes go to the board
//   XramImageBytes(chip), LcdImageBytes(chip)   the chip's XRAM_SIZE and LCD_SIZE, bounded by the images
//   PageBytes(chip)                             ERASERSIZE when it is a usable page size, else 0
//   TargetText(key)                             the message-table text of a key ("" when there is none)
//   TargetBox(text)                             a message box with an OK button
//
// The central object's switches and flash objects that the code writer uses while the ICE is in writer
// mode: the debug ranges (false while the flash controller has not loaded them), the reserved-area
// switch, the flash controller (its page-lock rule), the HEX reader's full image of a requested download
// (null otherwise), the flash controller's verify (0 when the chip holds the bytes) and the end of the
// progress display.
//
// The target lock serialises the target images between the IDE thread that runs the target and the
// one that stops it (and any third that reads memory meanwhile); board exchanges have their own lock in
// the ICE link, which is always taken after this one.
#pragma once
#include <mutex>
#include <string>

#include "chipdb/IcInfo.h"
#include "core/session/DriverState.h"
#include "flash/FlashCtrl.h"
#include "ice/COzDriver.h"
#include "platform/WinTypes.h"

inline constexpr DWORD CODE_IMAGE_SIZE = 0x10000;  // bytes of an image; its marks follow
inline constexpr DWORD SPACE_ERROR_CODE = 0xFF000000u;
inline constexpr BYTE BREAK_OPCODE = 0xA5;

CIcInfo& TargetChip();
COzDriver& TargetIce();
HANDLE TargetDevice();

// XDATA through the ICE driver object on the chosen board; the read-back form for memory that reads back
// what was written.
BOOL BoardReadXdata(BYTE* pBuf, DWORD dwAddr, DWORD n);
BOOL BoardWriteXdata(const BYTE* pData, DWORD dwAddr, DWORD n);
BOOL BoardWriteXdataReadBack(const BYTE* pData, DWORD dwAddr, DWORD n);

BYTE* ProgramImage();
BYTE* PageImage();
BYTE* VectorImage();

bool IsXdataWriteChip(const CIcInfo& chip);
DWORD XramImageBytes(const CIcInfo& chip);
DWORD LcdImageBytes(const CIcInfo& chip);
DWORD PageBytes(const CIcInfo& chip);

std::string TargetText(const char* pszKey);
void TargetBox(const std::string& text);

bool TargetDebugRanges(DebugVectorLayout& ranges);
bool SkipReservedAreaCheck();
const CFlashCtrl& TargetFlash();
const BYTE* RequestedDownloadImage(DWORD& dwSize);
int VerifyCodeOnChip(DWORD dwAdr, const BYTE* pData, DWORD n);
void EndProgress();

std::recursive_mutex& TargetMutex();
using TargetLock = std::lock_guard<std::recursive_mutex>;

// Index of an SFR in _gDrvState.SfrImage.
constexpr std::size_t SfrIndex(BYTE bySfr) { return static_cast<std::size_t>(bySfr) - 0x80; }
