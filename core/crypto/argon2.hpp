#pragma once
// Argon2id (version 0x13) raw hashing, for deriving keys from passwords.

#include <cstdint>
#include <span>
#include <string_view>

#include "core/base/error.hpp"

namespace core::crypto {

struct Argon2Params {
  std::uint32_t memory_kib;
  std::uint32_t passes;  // time cost
  std::uint32_t lanes;   // parallelism
};

// Fills `out` with the Argon2id hash of `password` under `salt`, no secret key
// and no associated data. Errors carry libargon2's own text ("Salt is too short").
Status argon2id(std::string_view password, std::string_view salt, const Argon2Params& params,
                std::span<unsigned char> out);

}  // namespace core::crypto
