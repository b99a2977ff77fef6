/*
 * Tokenises Intel HEX text. ParseHexRecord strips trailing blanks and then checks, in order, the
 * colon, that every later character is a hex digit, the minimum length, the count against the
 * length, and the checksum. Only after all of these pass does it fill the record.
 * HexLineStatusText gives the message for a failed status, and ParseHexField reads a bounded hex
 * field out of C text.
 */
#include "flash/HexRecord.h"

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

namespace {
// Precondition: both characters exist and are hex digits. ParseHexRecord checks every character
// before calling this.
int HexByteAt(std::string_view line, size_t pos) { return HexDigit(line[pos]) << 4 | HexDigit(line[pos + 1]); }
}  // namespace

HexLineStatus ParseHexRecord(std::string_view line, HexRecord& rec)
{
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    if (line.empty() || line[0] != ':')
        return eHexLineNoColon;
    for (size_t i = 1; i < line.size(); ++i)
        if (HexDigit(line[i]) < 0)
            return eHexLineBadCharacter;
    // An empty record has 11 characters: the colon, then two each for count and type, four for the
    // address and two for the checksum, as in ":00000001FF".
    if (line.size() < 11)
        return eHexLineTooShort;

    const UINT nCount = static_cast<UINT>(HexByteAt(line, 1));
    // For example, a count of 0x10 requires exactly 11 + 32 = 43 characters, so the byte loop
    // below never reads past the line.
    if (line.size() != 11 + 2 * static_cast<size_t>(nCount))
        return eHexLineLengthMismatch;

    UINT nSum = 0;
    // Every byte, the checksum included, must sum to 0 modulo 256. For ":00000001FF", 0x01 + 0xFF
    // = 0x100 gives a low byte of 0.
    for (size_t pos = 1; pos < line.size(); pos += 2)
        nSum += static_cast<UINT>(HexByteAt(line, pos));
    if ((nSum & 0xFF) != 0)
        return eHexLineBadChecksum;

    rec.nCount = nCount;
    rec.nAddress = static_cast<UINT>(HexByteAt(line, 3) << 8 | HexByteAt(line, 5));
    rec.nType = static_cast<UINT>(HexByteAt(line, 7));
    // The count is one byte, at most 255, so it always fits aData.
    for (UINT i = 0; i < nCount; ++i)
        rec.aData[i] = static_cast<BYTE>(HexByteAt(line, 9 + 2 * i));
    return eHexLineOk;
}

const char* HexLineStatusText(HexLineStatus status)
{
    switch (status) {
    case eHexLineOk: return "ok";
    case eHexLineNoColon: return "not a HEX record (no ':' at the start)";
    case eHexLineBadCharacter: return "character that is not a hexadecimal digit";
    case eHexLineTooShort: return "record too short";
    case eHexLineLengthMismatch: return "byte count disagrees with the length of the line";
    case eHexLineBadChecksum: return "record checksum is wrong";
    }
    // This is reached only for a value outside the enumeration.
    return "unknown error";
}

int ParseHexField(const char* text, int count)
{
    if (text == nullptr)
        return 0;
    int nPos = 0;
    auto inField = [&] { return (count < 0 || nPos < count) && text[nPos] != '\0'; };
    // Skipped characters count toward `count`. For "  1A" with count 3, only "1" is read, giving
    // 1.
    while (inField() && (text[nPos] == '0' || text[nPos] == ' ' || text[nPos] == '\t'))
        ++nPos;
    unsigned nValue = 0;
    int nDigits = 0;
    // At most 8 digits, so the value fits in 32 bits.
    while (inField() && nDigits < 8) {
        const int d = HexDigit(text[nPos]);
        if (d < 0)
            break;
        nValue = nValue << 4 | static_cast<unsigned>(d);
        ++nPos;
        ++nDigits;
    }
    return static_cast<int>(nValue);
}
