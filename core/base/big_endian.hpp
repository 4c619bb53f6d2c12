#pragma once
// Numbers written most significant byte first, as network formats and PNG
// lay them out.

#include <cstdint>
#include <string>

namespace core {

// Appends the low `width` bytes of `value` (at most 8).
inline void append_big_endian(std::string& out, std::uint64_t value, int width) {
  for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

}  // namespace core
