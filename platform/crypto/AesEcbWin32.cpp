/*
 * Implements AesEcb over Windows CNG. CAesKey opens the AES provider, sets ECB chaining and builds
 * a key object from the raw bytes; a null Handle() reports any failure there. AesEcb checks the
 * arguments, then runs BCryptEncrypt or BCryptDecrypt in place with no IV, and SecureWipe uses
 * SecureZeroMemory.
 */
#include "platform/crypto/AesEcb.h"

#include <climits>
#include <vector>

#include "platform/WinTypes.h"
// After <windows.h>:
#include <bcrypt.h>

namespace platform::crypto {
namespace {

// The algorithm provider and the key, closed on every path.
class CAesKey {
public:
    // A failed step leaves a null key handle, which AesEcb reads as failure; the destructor
    // releases whichever handles were opened.
    CAesKey(const std::uint8_t* key, std::size_t keyBytes)
    {
        if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&m_hAlg, BCRYPT_AES_ALGORITHM, nullptr, 0))) {
            m_hAlg = nullptr;
            return;
        }
        const auto* pMode = reinterpret_cast<const UCHAR*>(BCRYPT_CHAIN_MODE_ECB);
        // sizeof the wide literal counts its terminating null, so the property value is passed
        // with its terminator.
        const ULONG nMode = static_cast<ULONG>(sizeof(BCRYPT_CHAIN_MODE_ECB));
        if (!BCRYPT_SUCCESS(::BCryptSetProperty(m_hAlg, BCRYPT_CHAINING_MODE, const_cast<UCHAR*>(pMode), nMode, 0)) ||
            !BCRYPT_SUCCESS(::BCryptGenerateSymmetricKey(m_hAlg, &m_hKey, nullptr, 0, const_cast<UCHAR*>(key),
                                                         static_cast<ULONG>(keyBytes), 0)))
            m_hKey = nullptr;
    }
    ~CAesKey()
    {
        if (m_hKey)
            ::BCryptDestroyKey(m_hKey);
        if (m_hAlg)
            ::BCryptCloseAlgorithmProvider(m_hAlg, 0);
    }
    // Copying is deleted so each handle is destroyed exactly once.
    CAesKey(const CAesKey&) = delete;
    CAesKey& operator=(const CAesKey&) = delete;

    BCRYPT_KEY_HANDLE Handle() const { return m_hKey; }

private:
    BCRYPT_ALG_HANDLE m_hAlg = nullptr;
    BCRYPT_KEY_HANDLE m_hKey = nullptr;
};

}  // namespace

bool AesEcb(const std::uint8_t* key, std::size_t keyBytes, std::uint8_t* data, std::size_t n, bool encipher)
{
    // CNG lengths are ULONG, hence the ULONG_MAX cap; the key size check mirrors AES's three
    // sizes.
    if (!key || (keyBytes != 16 && keyBytes != 24 && keyBytes != 32) || n % kAesBlock != 0 || n > ULONG_MAX)
        return false;
    if (n == 0)
        return true;
    CAesKey aes(key, keyBytes);
    if (!aes.Handle())
        return false;
    ULONG nDone = 0;
    const ULONG nLen = static_cast<ULONG>(n);
    // No padding flag: whole blocks in, the same number of bytes out, in place.
    const NTSTATUS status = encipher
        ? ::BCryptEncrypt(aes.Handle(), data, nLen, nullptr, nullptr, 0, data, nLen, &nDone, 0)
        : ::BCryptDecrypt(aes.Handle(), data, nLen, nullptr, nullptr, 0, data, nLen, &nDone, 0);
    // Success also needs every byte processed.
    return BCRYPT_SUCCESS(status) && nDone == nLen;
}

void SecureWipe(void* p, std::size_t n)
{
    if (p && n)
        ::SecureZeroMemory(p, n);
}

}  // namespace platform::crypto
