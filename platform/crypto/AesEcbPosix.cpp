/*
 * Implements AesEcb over OpenSSL's EVP interface: the key length picks AES-128, -192 or -256 in
 * ECB mode, padding is switched off, and the buffer is ciphered in place in one update plus final.
 */
#include "platform/crypto/AesEcb.h"

#include <climits>
#include <memory>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace platform::crypto {
namespace {

const EVP_CIPHER* CipherForKey(std::size_t keyBytes)
{
    switch (keyBytes) {
    case 16: return EVP_aes_128_ecb();
    case 24: return EVP_aes_192_ecb();
    case 32: return EVP_aes_256_ecb();
    default: return nullptr;
    }
}

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
};

}  // namespace

bool AesEcb(const std::uint8_t* key, std::size_t keyBytes, std::uint8_t* data, std::size_t n, bool encipher)
{
    const EVP_CIPHER* cipher = CipherForKey(keyBytes);
    // EVP_CipherUpdate takes an int length, hence the INT_MAX cap.
    if (!cipher || !key || n % kAesBlock != 0 || n > static_cast<std::size_t>(INT_MAX))
        return false;
    // No bytes succeed without any context being made.
    if (n == 0)
        return true;
    // CipherCtxFree frees the context on every return below.
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key, nullptr, encipher ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
        return false;
    int nOut = 0;
    int nFinal = 0;
    // Input and output are the same buffer; with padding off, whole blocks all come out of the
    // update and the final adds none, which the length check confirms.
    if (EVP_CipherUpdate(ctx.get(), data, &nOut, data, static_cast<int>(n)) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), data + nOut, &nFinal) != 1)
        return false;
    return static_cast<std::size_t>(nOut + nFinal) == n;
}

void SecureWipe(void* p, std::size_t n)
{
    if (p && n)
        OPENSSL_cleanse(p, n);
}

}  // namespace platform::crypto
