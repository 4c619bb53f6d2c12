#pragma once
// Bytes from the operating system's secure random source (OpenSSL).

#include <string>

#include "core/base/error.hpp"

namespace core::crypto {

Result<std::string> random_bytes(std::size_t count);

// A random UUID version 4 in its canonical lowercase 8-4-4-4-12 form.
Result<std::string> uuid_v4();

// 32 lowercase hex digits: a random UUID v4 without its hyphens (bearer tokens).
Result<std::string> new_token();

}  // namespace core::crypto
