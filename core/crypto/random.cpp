/*
 * Draws secure random bytes and shapes them into identifiers. A token is a UUID without hyphens,
 * and a UUID is 16 random bytes in hex, so a failure of the source passes up as an error.
 */
#include "core/crypto/random.hpp"

#include <openssl/err.h>
#include <openssl/rand.h>


namespace core::crypto {

Result<std::string> random_bytes(std::size_t count) {
  std::string out(count, '\0');
  if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
    return fail("random bytes", Error(ERR_error_string(ERR_get_error(), nullptr)));
  return out;
}

Result<std::string> uuid_v4() {
  auto bytes = random_bytes(16);
  if (!bytes) return std::unexpected(bytes.error());
  auto& b = *bytes;
  // The high nibble becomes 4, the version: 0xa7 turns into 0x47.
  b[6] = static_cast<char>((b[6] & 0x0f) | 0x40);
  // The top two bits become 10, the variant, so this byte's first digit is 8, 9, a or b.
  b[8] = static_cast<char>((b[8] & 0x3f) | 0x80);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[(static_cast<unsigned char>(b[i]) >> 4) & 0xf];
    out += hex[static_cast<unsigned char>(b[i]) & 0xf];
  }
  return out;
}

Result<std::string> new_token() {
  auto id = uuid_v4();
  if (id) std::erase(*id, '-');
  return id;
}

}  // namespace core::crypto
