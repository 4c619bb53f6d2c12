/*
 * Declares the password derivation that fills all of `out`, so the span's size picks the key
 * length.
 */
#pragma once
// PBKDF2 with HMAC-SHA512.

#include <cstdint>
#include <span>
#include <string_view>

#include "core/base/error.hpp"

namespace core::crypto {

Status pbkdf2_hmac_sha512(std::string_view password, std::string_view salt, std::uint32_t iterations,
                          std::span<unsigned char> out);

}  // namespace core::crypto
