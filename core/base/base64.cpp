#include "core/base/base64.hpp"

#include <array>
#include <cstdint>

namespace core::base64 {
namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> make_table() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return t;
}
constexpr auto kTable = make_table();
}  // namespace

std::string encode(std::string_view bytes) {
  // Written in place at its final length: terminal output is encoded chunk
  // after chunk, so this runs for every byte a pane prints.
  std::string out;
  const std::size_t length = (bytes.size() + 2) / 3 * 4;
  // The size handed to the writer may be the capacity taken (g++ 12), so it
  // is not looked at.
  out.resize_and_overwrite(length, [&](char* o, std::size_t) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t whole = bytes.size() / 3 * 3;
    for (std::size_t i = 0; i < whole; i += 3, o += 4) {
      const uint32_t n = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
      o[0] = kAlphabet[n >> 18];
      o[1] = kAlphabet[(n >> 12) & 63];
      o[2] = kAlphabet[(n >> 6) & 63];
      o[3] = kAlphabet[n & 63];
    }
    if (const std::size_t rest = bytes.size() - whole; rest > 0) {
      const uint32_t n = (uint32_t(in[whole]) << 16) | (rest == 2 ? uint32_t(in[whole + 1]) << 8 : 0);
      o[0] = kAlphabet[n >> 18];
      o[1] = kAlphabet[(n >> 12) & 63];
      o[2] = rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
      o[3] = '=';
    }
    return length;
  });
  return out;
}

std::optional<std::string> decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text[i + k];
      if (c == '=') {
        // Padding only in the last quantum, only at its end, at most two.
        if (!last || k < 2) return std::nullopt;
        ++pad;
        v[k] = 0;
        continue;
      }
      if (pad > 0) return std::nullopt;
      v[k] = kTable[static_cast<unsigned char>(c)];
      if (v[k] < 0) return std::nullopt;
    }
    uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    if (pad == 2 && (v[1] & 0x0f) != 0) return std::nullopt;
    if (pad == 1 && (v[2] & 0x03) != 0) return std::nullopt;
    out += static_cast<char>((n >> 16) & 0xff);
    if (pad < 2) out += static_cast<char>((n >> 8) & 0xff);
    if (pad < 1) out += static_cast<char>(n & 0xff);
  }
  return out;
}

}  // namespace core::base64
