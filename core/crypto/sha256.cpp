/*
 * Hashes data in one OpenSSL call and renders bytes as lowercase hex, two digits a byte.
 */
#include "core/crypto/sha256.hpp"

#include <openssl/sha.h>

namespace core::crypto {

Sha256Digest sha256(std::string_view data) {
  Sha256Digest d{};
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), d.data());
  return d;
}

std::string to_hex(std::string_view bytes) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Reading each char as unsigned keeps bytes from 0x80 up from giving a negative index into
  // `hex`.
  for (unsigned char c : bytes) {
    out += hex[c >> 4];
    out += hex[c & 0xf];
  }
  return out;
}

std::string sha256_hex(std::string_view data) {
  auto d = sha256(data);
  return to_hex(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
}

}  // namespace core::crypto
