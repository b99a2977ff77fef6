// The bracket-key part of a chip description file: plain text lines found by scanning the whole file,
// wherever they lie in it (in an XML comment, as a rule).
//
// The file is read as Windows text mode reads it (CR LF becomes one line feed, a 0x1A byte ends the
// text), with lines taken the way fgets takes them: a line longer than the buffer comes in pieces, and
// each piece counts as a line. A last line without a line end is read as if it had one.
//
// A key ("[FLASHSIZE]", brackets included) is found on the first line that contains it anywhere,
// searching from the start of the file. The section rule then picks its value lines:
//   1. a line whose first character is '[' and which holds ']' (the next key) ends the section;
//   2. a line starting with ';' or '*' is a comment;
//   3. a line shorter than 3 characters, its line end counted, is skipped (a one-digit value is "05");
//   4. the line end of a value line is cut off.
//
// Value forms:
//   number  each value line read as the number at its start (after blanks; hexadecimal may carry 0x),
//           0 when it does not start with one; the last value line wins
//   bytes   each value line split at blanks into hexadecimal bytes from byte 0 on
//   string  value lines of 3 to 63 characters (line end counted), copied without the line end
//   one line  only the line right after the key line, whatever it holds, split at blanks
#pragma once
#include "platform/WinTypes.h"

#include <string>
#include <vector>

class CChipKeyFile {
public:
    enum { kLineBuffer = 256 };

    BOOL Open(const std::string& strPath);
    BOOL IsOpen() const { return m_bOpen; }
    void Rewind() { m_nPos = 0; }
    // The next line, at most nBufferSize - 1 characters with its line end; FALSE at the end of the text.
    BOOL ReadLine(std::string& line, int nBufferSize = kLineBuffer);

    // Moves to the line after the key line; FALSE when no line holds the key.
    BOOL SeekKey(const char* pszKey, int nBufferSize = kLineBuffer);
    // The next value line of the section (its line end cut when bCutEnd); FALSE at the section's end.
    // With bDotEnds a line starting with '.' also ends the section.
    BOOL NextValue(std::string& line, int nBufferSize = kLineBuffer, BOOL bCutEnd = TRUE, BOOL bDotEnds = FALSE);

private:
    std::string m_strText;
    size_t m_nPos = 0;
    BOOL m_bOpen = FALSE;
};

// The number at the start of a text (blanks skipped; base 16 takes an optional 0x); 0 when there is none.
DWORD ParseLeadingNumber(const char* pText, int nBase);
// The leading integer of a text, as atoi reads it (blanks, an optional sign, digits).
int ParseLeadingInt(const char* pText);
// The text split at the given separator characters, empty pieces left out.
std::vector<std::string> SplitTokens(const std::string& text, const char* pszSeparators);

// The forms. Each returns 0 when the file or the key is null, else 1 (found or not).
int FindKeyNumber(CChipKeyFile* pFile, const char* pszKey, DWORD* pValue, int nBase);
int FindKeyBytes(CChipKeyFile* pFile, const char* pszKey, BYTE* pBytes, int nMax = 8);
int FindKeyTokens(CChipKeyFile* pFile, const char* pszKey, DWORD* pValue, int nBase);
int FindKeyString(CChipKeyFile* pFile, const char* pszKey, char* pszText64);
// The line right after the key line split at blanks; FALSE when the key is absent.
BOOL FindKeyLine(CChipKeyFile* pFile, const char* pszKey, std::vector<std::string>& tokens);
