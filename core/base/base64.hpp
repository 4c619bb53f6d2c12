#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding). Decoding is strict: it
// refuses characters outside the alphabet, missing or misplaced padding, and
// non-zero bits in the last character.

#include <optional>
#include <string>
#include <string_view>

namespace core::base64 {

std::string encode(std::string_view bytes);
std::optional<std::string> decode(std::string_view text);

}  // namespace core::base64
