/*
 * Masks a token by measuring how many bytes its first eight characters take and putting a fixed
 * run of bullets after them, so the result does not tell a longer token's length.
 */
#include "core/base/token_preview.hpp"

namespace core {
namespace {

constexpr std::string_view kBullet = "\xE2\x80\xA2";
constexpr std::size_t kShown = 8;
constexpr std::size_t kHidden = 24;

std::string bullets(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += kBullet;
  return out;
}

// Byte length of the first `n` characters; npos when the text has fewer.
std::size_t prefix_bytes(std::string_view text, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t count = 0; count < n; ++count) {
    if (at >= text.size()) return std::string_view::npos;
    // Steps over a lead byte and its continuation bytes (10xxxxxx): C3 A9 counts as one character
    // of two bytes.
    do ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
  }
  return at;
}

}  // namespace

std::string token_preview(std::string_view token, std::size_t bullets_when_short) {
  const std::size_t shown = prefix_bytes(token, kShown);
  if (shown == std::string_view::npos) return bullets(bullets_when_short);
  return std::string(token.substr(0, shown)) + bullets(kHidden);
}

}  // namespace core
