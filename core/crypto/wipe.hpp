#pragma once
// Overwrites key material with zeros in a way the compiler cannot drop.

#include <openssl/crypto.h>

#include <array>
#include <cstddef>
#include <string>

namespace core::crypto {

inline void wipe(void* data, std::size_t size) { OPENSSL_cleanse(data, size); }
inline void wipe(std::string& s) { OPENSSL_cleanse(s.data(), s.size()); }
template <std::size_t N>
void wipe(std::array<unsigned char, N>& a) {
  OPENSSL_cleanse(a.data(), N);
}

}  // namespace core::crypto
