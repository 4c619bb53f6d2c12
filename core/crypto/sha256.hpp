/*
 * Hashes data with SHA-256 and writes bytes, digests among them, as lowercase hex text.
 */
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace core::crypto {

using Sha256Digest = std::array<unsigned char, 32>;

Sha256Digest sha256(std::string_view data);
std::string to_hex(std::string_view bytes);
std::string sha256_hex(std::string_view data);

}  // namespace core::crypto
