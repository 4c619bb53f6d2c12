/*
 * Derives key bytes from a password and a salt through OpenSSL's PBKDF2. The size of the caller's
 * buffer decides how many bytes come out, and a refusal by OpenSSL becomes a failed Status.
 */
#include "core/crypto/kdf.hpp"

#include <openssl/evp.h>

namespace core::crypto {

Status pbkdf2_hmac_sha512(std::string_view password, std::string_view salt, std::uint32_t iterations,
                          std::span<unsigned char> out) {
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                        static_cast<int>(iterations), EVP_sha512(), static_cast<int>(out.size()), out.data()) != 1)
    return fail("PBKDF2-HMAC-SHA512 failed");
  return {};
}

}  // namespace core::crypto
