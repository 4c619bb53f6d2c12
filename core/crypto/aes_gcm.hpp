#pragma once
// AES-256-GCM with a 12-byte nonce and a 16-byte tag, no associated data.
// Sealed form: nonce || ciphertext || tag.

#include <array>
#include <string>
#include <string_view>

#include "core/base/error.hpp"

namespace core::crypto {

using AesKey = std::array<unsigned char, 32>;

inline constexpr std::size_t kGcmNonceLen = 12;
inline constexpr std::size_t kGcmTagLen = 16;

// Encrypts under a new random nonce and returns nonce || ciphertext || tag.
Result<std::string> aes_gcm_seal(const AesKey& key, std::string_view plaintext);
// Encrypts under the given 12-byte nonce; returns ciphertext || tag.
Result<std::string> aes_gcm_encrypt(const AesKey& key, std::string_view nonce, std::string_view plaintext);
// Opens nonce || ciphertext || tag; fails on a short input or a tag mismatch.
Result<std::string> aes_gcm_open(const AesKey& key, std::string_view sealed);

}  // namespace core::crypto
