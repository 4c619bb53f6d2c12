#pragma once
// A bearer token as the settings show it: never more of it than its first
// eight characters.

#include <cstddef>
#include <string>
#include <string_view>

namespace core {

// The first 8 characters (UTF-8 code points) followed by 24 bullets
// (U+2022); a token of fewer than 8 characters is only bullets, as many as
// `bullets_when_short` (the apps differ: 8, or 32 to hide the length).
std::string token_preview(std::string_view token, std::size_t bullets_when_short = 8);

}  // namespace core
