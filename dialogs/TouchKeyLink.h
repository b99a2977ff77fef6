// The maker's touch-key program (Pindle.exe in the driver folder), which shows the chip's touch-key
// channels while the user program runs. The driver starts it once and sends it nothing further.
//
//   TouchKeyCommandLine(address, channels, bitsCode, kind)  its eight fields:
//       "<chip> 0x<address %x> <channels> IRAM|XRAM <bitsCode> 0x<window %X> 0x<message %X> 0x5"
//     chip: the model number (CHIP_ID bits 8-23) written in hexadecimal and read back as a decimal
//     number; address: the low 24 bits; kind 1 IRAM, 2 XRAM, 0 by the address's space byte (0x01
//     XRAM, any other IRAM); window and message: the IDE's parent window and registered message
//   StartTouchKeyProgram(...)  prints the program and the command line to the IDE's output, records
//     them in "$$tt.bat" in the driver folder (the program's path quoted), and starts the program with
//     the fields as its arguments. 1 when it started.
#pragma once
#include <string>
#include <vector>

#include "platform/WinTypes.h"

inline constexpr char TOUCH_KEY_PROGRAM[] = "Pindle.exe";
inline constexpr char TOUCH_KEY_BATCH[] = "$$tt.bat";

inline constexpr int TOUCH_KIND_BY_SPACE = 0;
inline constexpr int TOUCH_KIND_IDATA = 1;
inline constexpr int TOUCH_KIND_XDATA = 2;

std::vector<std::string> TouchKeyFields(DWORD dwAddress, int nChannels, int nBitsCode, int nKind);
std::string TouchKeyCommandLine(DWORD dwAddress, int nChannels, int nBitsCode, int nKind);
int StartTouchKeyProgram(DWORD dwAddress, int nChannels, int nBitsCode, int nKind);
