#include "core/base/utf8.hpp"

namespace core {
namespace {

// What starts at byte i: a valid sequence of `width` bytes, an invalid one
// whose first `bad` bytes are to be skipped (the longest start of a valid
// sequence, at least one byte), or, with `incomplete`, one that the text
// ends inside.
struct Step {
  std::size_t width = 0;
  std::size_t bad = 0;
  bool incomplete = false;
};

Step step_at(std::string_view s, std::size_t i) {
  auto at = [&](std::size_t k) { return k < s.size() ? static_cast<int>(static_cast<unsigned char>(s[k])) : -1; };
  const int b = at(i);
  const std::size_t width = b < 0x80                  ? 1
                            : (b >= 0xC2 && b <= 0xDF) ? 2
                            : (b >= 0xE0 && b <= 0xEF) ? 3
                            : (b >= 0xF0 && b <= 0xF4) ? 4
                                                       : 0;
  if (width == 0) return {0, 1, false};
  // The second byte's range excludes overlong forms, surrogates and code points past U+10FFFF.
  int lo = 0x80, hi = 0xBF;
  if (b == 0xE0) lo = 0xA0;
  if (b == 0xED) hi = 0x9F;
  if (b == 0xF0) lo = 0x90;
  if (b == 0xF4) hi = 0x8F;
  for (std::size_t k = 1; k < width; ++k) {
    const int c = at(i + k);
    if (c < 0) return {0, k, true};
    if (k == 1 ? (c < lo || c > hi) : (c & 0xC0) != 0x80) return {0, k, false};
  }
  return {width, 0, false};
}

}  // namespace

std::string utf8_fault(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const Step step = step_at(s, i);
    if (step.incomplete) return "incomplete utf-8 byte sequence from index " + std::to_string(i);
    if (step.bad) return "invalid utf-8 sequence of " + std::to_string(step.bad) + " bytes from index " + std::to_string(i);
    i += step.width;
  }
  return {};
}

bool valid_utf8(std::string_view text) { return utf8_fault(text).empty(); }

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const Step step = step_at(s, i);
    if (step.width) {
      out.append(s.substr(i, step.width));
      i += step.width;
    } else {
      out.append("\xEF\xBF\xBD");
      i += step.bad;
    }
  }
  return out;
}

}  // namespace core
