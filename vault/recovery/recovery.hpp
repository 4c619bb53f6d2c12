#pragma once
// The recovery phrase: 24 BIP39 English words whose seed keys the copy of the
// vault password kept in `recovery.enc` (nonce (12) || AES-256-GCM ciphertext
// and tag of the password's UTF-8 bytes).

#include <string>
#include <string_view>

#include "core/base/error.hpp"
#include "core/crypto/aes_gcm.hpp"

namespace lockmere::recovery {

// Fixed for every vault, so a phrase alone yields its key.
inline constexpr std::string_view kSeedPassphrase = "mossgate-bindlekarst";

// A new 24-word phrase from secure random entropy.
core::Result<std::string> generate_mnemonic();
// The first 32 bytes of the phrase's BIP39 seed. White space between words
// does not matter, letter case does. Errors: "Invalid recovery phrase: " and
// the reader's reason.
core::Result<core::crypto::AesKey> key_from_phrase(std::string_view phrase);
// The bytes of recovery.enc.
core::Result<std::string> encrypt_password(std::string_view password, std::string_view phrase);
core::Result<std::string> decrypt_password(std::string_view data, std::string_view phrase);

}  // namespace lockmere::recovery
