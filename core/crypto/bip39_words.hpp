#pragma once

#include <array>
#include <string_view>

namespace core::crypto {

// The BIP39 English word list; a word's index is its 11-bit value.
extern const std::array<std::string_view, 2048> kBip39English;

}  // namespace core::crypto
