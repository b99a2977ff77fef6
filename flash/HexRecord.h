// One line of Intel HEX text, checked whole: the colon, hex digits only, a byte count that agrees
// with the line's length, and the record checksum. Both HEX readers of the driver (the download
// reader and the burn-file converter) tokenise through here; what a record type means is the
// reader's business.
#pragma once
#include <string_view>

#include "platform/WinTypes.h"

enum HexLineStatus : int {
    eHexLineOk = 0,
    eHexLineNoColon,         // the line does not start with ':'
    eHexLineBadCharacter,    // a character that is not a hexadecimal digit
    eHexLineTooShort,        // fewer than the 11 characters of an empty record
    eHexLineLengthMismatch,  // the byte count disagrees with the number of characters
    eHexLineBadChecksum,     // the record checksum does not add up to zero
};

struct HexRecord {
    UINT nCount = 0;    // data bytes in aData
    UINT nAddress = 0;  // 16-bit load offset
    UINT nType = 0;     // record type
    BYTE aData[255] = {};
};

// Parses `line` (without its line end; trailing blanks are ignored) into `rec`.
HexLineStatus ParseHexRecord(std::string_view line, HexRecord& rec);

// Value of one hexadecimal digit (either case), -1 for any other character.
int HexDigit(char c);

// Short English text for a status, used in the readers' error messages.
const char* HexLineStatusText(HexLineStatus status);

// Value of up to `count` characters of `text` (a negative count: the whole text), at most 8
// hexadecimal digits: leading '0' and blank characters are skipped (they still count toward the
// width), lower case is accepted, the first other character ends the field.
int ParseHexField(const char* text, int count);
