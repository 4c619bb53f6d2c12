#pragma once
// BIP39 mnemonics with the English word list: 12 to 24 words carrying
// entropy and a SHA-256 checksum, and the PBKDF2 seed derived from them.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/base/error.hpp"

namespace core::crypto {

using Bip39Seed = std::array<unsigned char, 64>;

// A new mnemonic of `words` words (12, 15, 18, 21 or 24) from secure random
// entropy, words separated by single blanks.
Result<std::string> generate_mnemonic(std::size_t words = 24);

// Checks a mnemonic whose words are separated by single blanks. Errors:
// "invalid number of words in phrase: N", "invalid word in phrase",
// "invalid checksum".
Status check_mnemonic(std::string_view phrase);

// The 64-byte seed: PBKDF2-HMAC-SHA512 of the phrase, salt "mnemonic" +
// passphrase, 2048 iterations. Both texts are taken as given (English words
// and an ASCII passphrase need no normalisation).
Result<Bip39Seed> mnemonic_to_seed(std::string_view phrase, std::string_view passphrase);

}  // namespace core::crypto
