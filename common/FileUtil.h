// Small helpers shared by the subsystems: timing, checksum, version file, paths, temporary names,
// file copies and text.
//
// Paths may be given with '\\' or '/'; results are native ('/').
//
//   DelayMicroseconds(us)      busy-waits on the performance counter (platform clock); 0 returns at once
//   Crc16Modbus(p, n)          CRC-16/MODBUS (0xFFFF preset, reflected 0xA001, no final XOR);
//                              "123456789" gives 0x4B37, no bytes give 0xFFFF
//   ReadAppCheckVersion(dir)   the number after "Current Version" = in the first line of dir/appCheck; 0
//                              when the file cannot be read
//   ParseVersionNumber(l, lab) the decimal number after the first '=' that follows `lab` in `l`; 0 when
//                              the label, the '=' or a digit is missing
//   GetModuleFolder(slash)     the running program's folder, with a trailing '/' when asked
//   GetFolderFromPath(p)       the folder part of a path with its trailing '/' ("" when none)
//   GetFileTitleFromPath(p)    the file name without folder and extension (split at the last dot)
//   MakeTempFileName(out)      creates a new empty private file (0600) in the process's private
//                              temporary folder and returns its path; FALSE (out "") on failure
//   MakeTempFolder(out)        creates a new private folder (0700) under the system temporary folder;
//                              out = its path without a trailing '/', or "" on failure
//   DeleteFolderTree(d, self)  deletes everything inside `d` (links are removed, never followed) and,
//                              when `self`, `d` itself; false when anything it should remove is left
//   CopyFileData(s, t, fail)   byte-exact copy; nothing happens when `s` cannot be read or when `fail`
//                              and `t` exists; `t` is replaced only by a complete copy. TRUE on success.
//   PadWithBlanks(s, w)        appends blanks up to width w
//   SplitTextToList(l, t, d)   empties `l`, then adds every non-empty piece of `t` split at any
//                              character of `d`
//   UserStateFilePath(p, key)  the file "<p>-<16 hexadecimal digits of a hash of key>.txt" in the user's
//                              state folder (one file per key, such as a board's identity); "" without
//                              a state folder
//   IsOneLineKey(key)          the key can stand on a line of its own in such a file: not empty, no line
//                              break
#pragma once
#include <string>
#include <string_view>

#include "common/SafeVector.h"
#include "platform/WinTypes.h"

void DelayMicroseconds(unsigned us);
WORD Crc16Modbus(const BYTE* data, int len);

int ReadAppCheckVersion(const char* folder);
int ParseVersionNumber(const std::string& line, const std::string& label);

std::string GetModuleFolder(bool withSlash);
std::string GetFolderFromPath(const char* path);
std::string GetFileTitleFromPath(const char* path);
BOOL MakeTempFileName(std::string& out);
void MakeTempFolder(std::string& out);
bool DeleteFolderTree(const std::string& folder, bool removeSelf);

BOOL CopyFileData(const char* source, const char* target, bool failIfExists);
void PadWithBlanks(std::string& s, int width);
void SplitTextToList(CSafeVector<std::string>& list, std::string_view text, const char* delimiters);
std::string UserStateFilePath(const char* prefix, const std::string& key);
bool IsOneLineKey(const std::string& key);
