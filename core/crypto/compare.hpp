#pragma once
// Compares a secret with a candidate in time that does not depend on where
// they first differ, so a caller cannot guess a token byte by byte.

#include <openssl/crypto.h>

#include <string_view>

namespace core::crypto {

inline bool equal_secret(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace core::crypto
