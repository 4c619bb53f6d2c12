#include "core/base/utf8.hpp"

namespace core {

std::string utf8_fault(std::string_view s) {
  auto at = [&](std::size_t k) { return k < s.size() ? static_cast<int>(static_cast<unsigned char>(s[k])) : -1; };
  std::size_t i = 0;
  while (i < s.size()) {
    const int b = at(i);
    const std::size_t width = b < 0x80                  ? 1
                              : (b >= 0xC2 && b <= 0xDF) ? 2
                              : (b >= 0xE0 && b <= 0xEF) ? 3
                              : (b >= 0xF0 && b <= 0xF4) ? 4
                                                         : 0;
    if (width == 1) {
      ++i;
      continue;
    }
    // The second byte's range excludes overlong forms, surrogates and code points past U+10FFFF.
    int lo = 0x80, hi = 0xBF;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
    std::size_t bad = width == 0 ? 1 : 0;
    for (std::size_t k = 1; bad == 0 && k < width; ++k) {
      const int c = at(i + k);
      if (c < 0) return "incomplete utf-8 byte sequence from index " + std::to_string(i);
      if (k == 1 ? (c < lo || c > hi) : (c & 0xC0) != 0x80) bad = k;
    }
    if (bad) return "invalid utf-8 sequence of " + std::to_string(bad) + " bytes from index " + std::to_string(i);
    i += width;
  }
  return {};
}

bool valid_utf8(std::string_view text) { return utf8_fault(text).empty(); }

}  // namespace core
