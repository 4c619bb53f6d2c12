#pragma once
// Verification of minisign signatures (Ed25519). A signature file has four
// lines: an untrusted comment, the Base64 of algorithm, key id and signature,
// "trusted comment: <text>", and the Base64 of the global signature over the
// signature and that text. Algorithm "ED" signs the BLAKE2b-512 hash of the
// file, the legacy "Ed" the file itself.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/error.hpp"

namespace core::shell::minisign {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// The public-key file's text (comment line and key line), or its key line alone.
Result<PublicKey> parse_public_key(std::string_view text);

// The Base64 of a whole public-key file, as application configurations carry it.
Result<PublicKey> public_key_from_base64(std::string_view base64);

// Checks `data` against the signature file's text; answers the trusted comment.
Result<std::string> verify(const PublicKey& key, std::string_view signature_file, std::string_view data);

}  // namespace core::shell::minisign
