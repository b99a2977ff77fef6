/*
 * Deciphers and enciphers chip-data containers: files of 16-byte AES blocks, each block handled
 * alone, whose plain form is a 16-byte little-endian header followed by the payload. A pass phrase
 * becomes key text through MakeChipKeyText, and the key text becomes a zero-padded ChipCipherKey
 * record through MakeChipCipherKey. CipherChipBlocks then uses the leading bytes of that record's
 * text as the AES key. DecipherContainerFile reads, deciphers and checks a file into a record,
 * DecipherFileTo writes that record's payload to a destination, and EncipherToContainer builds a
 * container the other way round.
 */
#include "chipdb/ChipCipher.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/TextFile.h"
#include "platform/crypto/AesEcb.h"

namespace {

constexpr size_t kBlock = platform::crypto::kAesBlock;

// Key bytes of each key kind: 0, 1, 2 for AES-128, -192, -256; 0 for another kind.
size_t KeyBytesForKind(DWORD dwKeyKind) { return dwKeyKind <= 2 ? 16 + 8 * static_cast<size_t>(dwKeyKind) : 0; }

// Wipes a buffer that held deciphered chip data before it is released.
struct CWipedBytes {
    std::vector<BYTE> bytes;
    // Runs on every return path of the owning function, so early failures still wipe the plain
    // bytes.
    ~CWipedBytes() { platform::crypto::SecureWipe(bytes.data(), bytes.size()); }
};

// The intermediate string is wiped whether or not the read succeeded; on failure out is left as it
// was.
BOOL ReadWholeFile(const std::string& strPath, std::vector<BYTE>& out)
{
    std::string data;
    const bool bRead = platform::ReadFileBytes(strPath, data);
    if (bRead)
        out.assign(data.begin(), data.end());
    platform::crypto::SecureWipe(data.data(), data.size());
    return bRead ? TRUE : FALSE;
}

// Assembles the value from byte order alone, whatever the host's endianness: bytes 10 00 00 00
// give 16.
DWORD ReadLe32(const BYTE* p)
{
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
        static_cast<DWORD>(p[3]) << 24;
}

void WriteLe32(BYTE* p, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<BYTE>(v >> (8 * i));
}

}  // namespace

int MakeChipKeyText(const std::string& strPassPhrase, std::string& strKeyText)
{
    // An empty phrase is refused before any length check, with its own code.
    if (strPassPhrase.empty())
        return CHIPCIPHER_NO_KEY;
    // The key text must fit szKeyText with its terminating zero, so at most 255 characters; a
    // phrase holding a zero byte is refused with the same code.
    if (strPassPhrase.size() >= sizeof(ChipCipherKey::szKeyText) || strPassPhrase.find('\0') != std::string::npos)
        return CHIPCIPHER_KEY_TOO_LONG;
    strKeyText = strPassPhrase;
    return CHIPCIPHER_OK;
}

BOOL MakeChipCipherKey(const std::string& strKeyText, DWORD dwKeyKind, ChipCipherKey& key)
{
    if (strKeyText.size() >= sizeof(key.szKeyText))
        return FALSE;
    // Zeroing the whole record first supplies the zero padding that completes the key: a
    // 5-character text leaves bytes 5 to 31 of a 32-byte key at zero.
    std::memset(&key, 0, sizeof(key));
    key.dwKeyKind = dwKeyKind;
    key.dwMode = 0;
    std::memcpy(key.szKeyText, strKeyText.data(), strKeyText.size());
    return TRUE;
}

BOOL CipherChipBlocks(const ChipCipherKey& key, BYTE* pData, size_t nLen, BOOL bEncipher)
{
    const size_t nKeyBytes = KeyBytesForKind(key.dwKeyKind);
    // Only mode 0, a known key kind and whole blocks pass; the INT32_MAX cap bounds the length
    // handed to the cipher.
    if (nKeyBytes == 0 || key.dwMode != 0 || nLen % kBlock != 0 || nLen > static_cast<size_t>(INT32_MAX))
        return FALSE;
    // The key is the leading bytes of the zero-padded key-text field.
    auto pKey = reinterpret_cast<const std::uint8_t*>(key.szKeyText);
    return platform::crypto::AesEcb(pKey, nKeyBytes, pData, nLen, bEncipher != FALSE) ? TRUE : FALSE;
}

BOOL DecipherContainerFile(const std::string& strKeyText, const std::string& strPath, ChipDecipherRecord& rec)
{
    CWipedBytes buf;
    if (!ReadWholeFile(strPath, buf.bytes))
        return FALSE;
    const size_t nSize = buf.bytes.size();
    // At least the header and only whole blocks: a 40-byte file fails here, a 48-byte one goes on.
    if (nSize < sizeof(ChipContainerHeader) || nSize % kBlock != 0)
        return FALSE;

    ChipCipherKey key;
    // Kind 2 selects the 32-byte key.
    if (!MakeChipCipherKey(strKeyText, 2, key))
        return FALSE;
    BOOL bOk = CipherChipBlocks(key, buf.bytes.data(), nSize, FALSE);
    // The key record is wiped before the result is tested, so no return path leaves it behind.
    platform::crypto::SecureWipe(&key, sizeof(key));
    if (!bOk)
        return FALSE;

    const BYTE* p = buf.bytes.data();
    if (ReadLe32(p) != kChipContainerMagic)
        return FALSE;
    const DWORD dwLength = ReadLe32(p + 4);
    // The length is compared with the bytes after the header, in a type wide enough to hold any
    // DWORD. Padding past dwLength is dropped: with nSize 48 and dwLength 20, bytes 16 to 35
    // become the payload.
    if (static_cast<unsigned long long>(dwLength) > nSize - sizeof(ChipContainerHeader))
        return FALSE;

    rec.dwMagic = kChipContainerMagic;
    rec.dwLength = dwLength;
    rec.dwKind = ReadLe32(p + 8);
    rec.payload.assign(p + sizeof(ChipContainerHeader), p + sizeof(ChipContainerHeader) + dwLength);
    return TRUE;
}

int DecipherFileTo(const std::string& strPassPhrase, int* pKind, const std::string& strSource,
                   const std::string& strDest)
{
    std::string strKeyText;
    int nKey = MakeChipKeyText(strPassPhrase, strKeyText);
    if (nKey != CHIPCIPHER_OK)
        return nKey;

    platform::MakeReadableForOwner(strSource);

    ChipDecipherRecord rec;
    if (!DecipherContainerFile(strKeyText, strSource, rec))
        return CHIPCIPHER_BAD_CONTAINER;
    // Moving the payload into a CWipedBytes wipes it on every return below.
    CWipedBytes payload;
    payload.bytes.swap(rec.payload);
    if (pKind)
        *pKind = static_cast<int>(rec.dwKind);

    platform::TextFile file;
    if (!file.OpenNoFollow(strDest, false))
        return CHIPCIPHER_WRITE_FAILED;
    const auto* pBytes = reinterpret_cast<const char*>(payload.bytes.data());
    bool bOk = file.Write(std::string_view(pBytes, payload.bytes.size()));
    // Close runs even after a failed Write, and its own failure counts too; any failure removes
    // the partly written destination.
    bOk = file.Close() && bOk;
    if (!bOk) {
        platform::RemoveFile(strDest);
        return CHIPCIPHER_WRITE_FAILED;
    }
    return CHIPCIPHER_OK;
}

int EncipherToContainer(const std::string& strPassPhrase, DWORD dwKind, const BYTE* pPayload, size_t nLen,
                        std::vector<BYTE>& out, long long nHeaderLength)
{
    std::string strKeyText;
    int nKey = MakeChipKeyText(strPassPhrase, strKeyText);
    if (nKey != CHIPCIPHER_OK)
        return nKey;
    // Keeps the payload length within the header's 32-bit length field.
    if (nLen > 0xFFFFFFF0u)
        return CHIPCIPHER_BAD_CONTAINER;

    size_t nTotal = sizeof(ChipContainerHeader) + nLen;
    // Rounds up to whole blocks, zero-padded: a 16-byte header plus 20 payload bytes gives 36,
    // padded by 12 to 48, while 32 stays 32.
    nTotal += (kBlock - nTotal % kBlock) % kBlock;
    std::vector<BYTE> data(nTotal, 0);
    WriteLe32(&data[0], kChipContainerMagic);
    // A non-negative nHeaderLength is written in place of the real length, cut to 32 bits.
    WriteLe32(&data[4], nHeaderLength >= 0 ? static_cast<DWORD>(nHeaderLength) : static_cast<DWORD>(nLen));
    WriteLe32(&data[8], dwKind);
    if (nLen)
        std::memcpy(&data[sizeof(ChipContainerHeader)], pPayload, nLen);

    ChipCipherKey key;
    if (!MakeChipCipherKey(strKeyText, 2, key) || !CipherChipBlocks(key, data.data(), data.size(), TRUE))
        return CHIPCIPHER_BAD_CONTAINER;
    out.swap(data);
    return CHIPCIPHER_OK;
}
