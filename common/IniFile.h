// The project's own reader and writer of ini-like text files ("[Section]" headers, "KEY = value"
// lines): the format of the project option file. Paths may use '\\' or '/'. The rules are part of
// that format:
//   - a line beginning with NUL, a blank, a line end, ';' or '*' is a comment or empty;
//   - a section header begins with '[' and ends with ']'; section names compare case-blind;
//   - keys compare case-blind (a-z upper-cased) and whole: the line's key part is the key followed by
//     the line end, blanks or '=', so SYSCFG does not match the line SYSCFG_ATK_ENABLE = 1;
//   - the value runs from after '=' (blanks skipped) to the line end or the first "//", at most 249
//     characters (and maxLen - 1), trailing blanks removed; a key line without '=' gives "";
//   - a line beginning with 0x1A ends the file. Line ends may be CR LF or LF.
//
// GetIniValue: true when the key was found in the section (any section when `section` is empty);
// `value` is "" otherwise. ScanIniValue does the same on an open stream (rewound first).
//
// SetIniValue: replaces the key's line in the section with "KEY = value" (key upper-cased), or adds it
// at the end of the section, or adds the section with the key at the end of the file. Lines before the
// change are normalised (empty lines dropped, one empty line before each later header, key parts of the
// section upper-cased); the rest is kept as it was. It never creates the file: FALSE for a missing
// file, an empty key, a key, section or value holding a line end, or any failed write; the file is then
// left exactly as it was (the new contents replace it in one step only once completely written). In a
// folder that takes no new file, a writable file is rewritten in place from a complete private copy
// (TextFile::OpenReplace with its in-place fallback).
#pragma once
#include <cstdio>
#include <string>

#include "platform/WinTypes.h"

BOOL GetIniValue(const char* path, const char* section, const char* key, char* value, int maxLen);
BOOL GetIniValue(const char* path, const char* section, const char* key, std::string& value);
BOOL ScanIniValue(FILE* stream, const char* section, const char* key, char* value, int maxLen);
BOOL SetIniValue(const char* path, const char* section, const char* key, const char* value);
// The same copy as CopyFileData (FileUtil.h).
BOOL CopyFileContents(const char* source, const char* target, bool failIfExists);
