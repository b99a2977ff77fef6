// CTextLines: a whole text file as a list of lines (each without its line end). Paths may use '\\' or '/'.
//
// LoadFile appends the file's lines (the list is not emptied first); a file whose last line ends with
// a line end gives a last, empty element, so SaveFile of an unchanged list writes the file back
// exactly. Lines of any length are kept whole. A file that cannot be read leaves the list unchanged and
// gives FALSE.
// SaveFile writes the elements joined by "\n" (CR LF on disk), none after the last. It replaces the
// file only when everything was written; FALSE otherwise, and the old file stays whole.
#pragma once
#include <string>

#include "common/SafeVector.h"
#include "platform/WinTypes.h"

class CTextLines : public CSafeVector<std::string> {
public:
    BOOL LoadFile(const char* path);
    BOOL SaveFile(const char* path) const;
};
