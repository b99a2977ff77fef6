#include "chipdb/ChipCipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kBlock = 16;

const EVP_CIPHER* CipherForKind(DWORD dwKeyKind)
{
    switch (dwKeyKind) {
    case 0: return EVP_aes_128_ecb();
    case 1: return EVP_aes_192_ecb();
    case 2: return EVP_aes_256_ecb();
    default: return nullptr;
    }
}

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
};

// Closes a descriptor on every path.
struct CFileDescriptor {
    int fd = -1;
    explicit CFileDescriptor(int f) : fd(f) { }
    ~CFileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int Release()
    {
        int f = fd;
        fd = -1;
        return f;
    }
};

// Wipes a buffer that held deciphered chip data before it is released.
struct CWipedBytes {
    std::vector<BYTE> bytes;
    ~CWipedBytes()
    {
        if (!bytes.empty())
            OPENSSL_cleanse(bytes.data(), bytes.size());
    }
};

BOOL ReadWholeFile(const std::string& strPath, std::vector<BYTE>& out)
{
    CFileDescriptor file(::open(strPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0)
        return FALSE;
    struct stat st { };
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return FALSE;
    out.resize(static_cast<size_t>(st.st_size));
    size_t nDone = 0;
    while (nDone < out.size()) {
        ssize_t n = ::read(file.fd, out.data() + nDone, out.size() - nDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return FALSE;
        nDone += static_cast<size_t>(n);
    }
    return TRUE;
}

BOOL WriteAll(int fd, const BYTE* p, size_t n)
{
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return FALSE;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return TRUE;
}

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

// The source only has to be readable by us; installed data keep their other permission bits.
void MakeReadableForOwner(const std::string& strPath)
{
    struct stat st { };
    if (::stat(strPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IRUSR) && st.st_uid == ::geteuid())
        ::chmod(strPath.c_str(), (st.st_mode & 07777) | S_IRUSR);
}

}  // namespace

int MakeChipKeyText(const std::string& strPassPhrase, std::string& strKeyText)
{
    if (strPassPhrase.empty())
        return CHIPCIPHER_NO_KEY;
    if (strPassPhrase.size() >= sizeof(ChipCipherKey::szKeyText) || strPassPhrase.find('\0') != std::string::npos)
        return CHIPCIPHER_KEY_TOO_LONG;
    strKeyText = strPassPhrase;
    return CHIPCIPHER_OK;
}

BOOL MakeChipCipherKey(const std::string& strKeyText, DWORD dwKeyKind, ChipCipherKey& key)
{
    if (strKeyText.size() >= sizeof(key.szKeyText))
        return FALSE;
    std::memset(&key, 0, sizeof(key));
    key.dwKeyKind = dwKeyKind;
    key.dwMode = 0;
    std::memcpy(key.szKeyText, strKeyText.data(), strKeyText.size());
    return TRUE;
}

BOOL CipherChipBlocks(const ChipCipherKey& key, BYTE* pData, size_t nLen, BOOL bEncipher)
{
    const EVP_CIPHER* cipher = CipherForKind(key.dwKeyKind);
    if (!cipher || key.dwMode != 0 || nLen % kBlock != 0 || nLen > static_cast<size_t>(INT32_MAX))
        return FALSE;
    if (nLen == 0)
        return TRUE;
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return FALSE;
    // The key is the leading bytes of the zero-padded key-text field.
    auto pKey = reinterpret_cast<const unsigned char*>(key.szKeyText);
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, pKey, nullptr, bEncipher ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
        return FALSE;
    int nOut = 0;
    int nFinal = 0;
    if (EVP_CipherUpdate(ctx.get(), pData, &nOut, pData, static_cast<int>(nLen)) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), pData + nOut, &nFinal) != 1)
        return FALSE;
    return static_cast<size_t>(nOut + nFinal) == nLen;
}

BOOL DecipherContainerFile(const std::string& strKeyText, const std::string& strPath, ChipDecipherRecord& rec)
{
    CWipedBytes buf;
    if (!ReadWholeFile(strPath, buf.bytes))
        return FALSE;
    const size_t nSize = buf.bytes.size();
    if (nSize < sizeof(ChipContainerHeader) || nSize % kBlock != 0)
        return FALSE;

    ChipCipherKey key;
    if (!MakeChipCipherKey(strKeyText, 2, key))
        return FALSE;
    BOOL bOk = CipherChipBlocks(key, buf.bytes.data(), nSize, FALSE);
    OPENSSL_cleanse(&key, sizeof(key));
    if (!bOk)
        return FALSE;

    const BYTE* p = buf.bytes.data();
    if (ReadLe32(p) != kChipContainerMagic)
        return FALSE;
    const DWORD dwLength = ReadLe32(p + 4);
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

    MakeReadableForOwner(strSource);

    ChipDecipherRecord rec;
    if (!DecipherContainerFile(strKeyText, strSource, rec))
        return CHIPCIPHER_BAD_CONTAINER;
    CWipedBytes payload;
    payload.bytes.swap(rec.payload);
    if (pKind)
        *pKind = static_cast<int>(rec.dwKind);

    CFileDescriptor file(::open(strDest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.fd < 0)
        return CHIPCIPHER_WRITE_FAILED;
    BOOL bOk = WriteAll(file.fd, payload.bytes.data(), payload.bytes.size());
    bOk = (::close(file.Release()) == 0) && bOk;
    if (!bOk) {
        ::unlink(strDest.c_str());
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
    if (nLen > 0xFFFFFFF0u)
        return CHIPCIPHER_BAD_CONTAINER;

    size_t nTotal = sizeof(ChipContainerHeader) + nLen;
    nTotal += (kBlock - nTotal % kBlock) % kBlock;
    std::vector<BYTE> data(nTotal, 0);
    WriteLe32(&data[0], kChipContainerMagic);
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
