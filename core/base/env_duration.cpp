/*
 * Reads a time limit from an environment variable, accepting the text only when from_chars
 * consumes all of it.
 */
#include "core/base/env_duration.hpp"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace core {

std::optional<std::chrono::milliseconds> milliseconds_from_env(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr) return std::nullopt;
  const std::string_view value(text);
  std::int64_t ms = 0;
  auto [rest, ec] = std::from_chars(value.data(), value.data() + value.size(), ms);
  // "250" gives 250 ms, while "250ms" stops at the m and is refused.
  if (ec != std::errc() || rest != value.data() + value.size() || ms <= 0) return std::nullopt;
  return std::chrono::milliseconds(ms);
}

}  // namespace core
