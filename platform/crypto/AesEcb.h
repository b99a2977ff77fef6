// AES in ECB mode without padding, each 16-byte block alone: the cipher of the decipher step. OpenSSL's
// libcrypto behind it on Linux, the system's CNG (bcrypt) on Windows.
//
//   AesEcb(key, keyBytes, data, n, encipher)  enciphers or deciphers n bytes in place with a 16-, 24- or
//                                              32-byte key; false for another key size, a length that
//                                              is no multiple of 16, or a failure of the cipher
//   SecureWipe(p, n)                           overwrites memory that held secrets; never optimised away
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform::crypto {

inline constexpr std::size_t kAesBlock = 16;

bool AesEcb(const std::uint8_t* key, std::size_t keyBytes, std::uint8_t* data, std::size_t n, bool encipher);
void SecureWipe(void* p, std::size_t n);

}  // namespace platform::crypto
