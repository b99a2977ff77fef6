// Chip-data decipher step: the maker's chip data (the chip-information XML always, chip description
// files when the customisation asks for it) are stored as a container of 16-byte AES blocks, each
// enciphered alone (no chaining) under a 256-bit key. Deciphered, the container starts with a
// 16-byte header (magic, payload length, kind, reserved) and then holds the plain file.
//
// Key set-up: the pass phrase is a setting (ChipPassPhrase.h); the key text is the pass phrase itself,
// and the AES key is the first 32 bytes of the key text padded with zero bytes. So a container can be
// checked with:  openssl enc -d -aes-256-ecb -nopad -K <hex of the phrase, zero-padded to 64 digits>
//
// Results of DecipherFileTo: CHIPCIPHER_OK, or one of the failure codes below; callers treat every
// non-zero result as failure and try once more.
#pragma once
#include "platform/WinTypes.h"

#include <cstddef>
#include <string>
#include <vector>

constexpr DWORD kChipContainerMagic = 0x55534243;

// Header of a deciphered container, little-endian on disk.
struct ChipContainerHeader {
    DWORD dwMagic;
    DWORD dwLength;  // payload bytes that follow the header
    DWORD dwKind;    // handed back to the caller
    DWORD dwReserved;
};
static_assert(sizeof(ChipContainerHeader) == 16);

// Key record handed to the block cipher.
struct ChipCipherKey {
    DWORD dwKeyKind;      // 0, 1, 2: 16-, 24-, 32-byte key
    DWORD dwMode;         // 0: every block alone (the only mode the chip data use)
    char szKeyText[256];  // key text with its terminating zero, the rest zero
};
static_assert(sizeof(ChipCipherKey) == 264);

// What DecipherContainerFile hands back: the header fields and the payload.
struct ChipDecipherRecord {
    DWORD dwMagic = 0;
    DWORD dwLength = 0;
    DWORD dwKind = 0;
    std::vector<BYTE> payload;
};

enum : int {
    CHIPCIPHER_OK = 0,
    CHIPCIPHER_NO_KEY = 1,         // empty pass phrase
    CHIPCIPHER_KEY_TOO_LONG = 2,   // pass phrase does not fit the key text
    CHIPCIPHER_BAD_CONTAINER = 3,  // cannot be read, deciphered or recognised
    CHIPCIPHER_WRITE_FAILED = 4,   // the destination cannot be written
};

// Key set-up: turns the pass phrase into the key text. 0, or CHIPCIPHER_NO_KEY / _KEY_TOO_LONG.
int MakeChipKeyText(const std::string& strPassPhrase, std::string& strKeyText);

// Builds the key record (kind, mode 0) from a key text; FALSE when the text does not fit.
BOOL MakeChipCipherKey(const std::string& strKeyText, DWORD dwKeyKind, ChipCipherKey& key);

// Runs the block cipher over whole 16-byte blocks in place. FALSE for a length that is not a multiple
// of 16, an unknown key kind or mode, or a cipher failure.
BOOL CipherChipBlocks(const ChipCipherKey& key, BYTE* pData, size_t nLen, BOOL bEncipher);

// Reads and deciphers a whole container; FALSE (record untouched) when the file cannot be read, its
// length is not a non-zero multiple of 16, the magic is wrong or the header's length exceeds the data.
BOOL DecipherContainerFile(const std::string& strKeyText, const std::string& strPath, ChipDecipherRecord& rec);

// Deciphers strSource into strDest (created or truncated, never through a link). The kind from the
// header goes to *pKind. A destination that cannot be written completely is removed and reported.
int DecipherFileTo(const std::string& strPassPhrase, int* pKind, const std::string& strSource,
                   const std::string& strDest);

// Builds a container around a payload (the enciphering direction, used by the fixture tool).
// nHeaderLength overrides the header's length field when not negative.
int EncipherToContainer(const std::string& strPassPhrase, DWORD dwKind, const BYTE* pPayload, size_t nLen,
                        std::vector<BYTE>& out, long long nHeaderLength = -1);
