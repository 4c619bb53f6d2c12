#pragma once
// Percent-encoding and -decoding of URL parts.

#include <string>
#include <string_view>

namespace core::net {

// Decodes "%XX" escapes; with `plus_is_blank` (form data) "+" becomes a blank.
// A "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text, bool plus_is_blank = false);

// `text` as one query component: every byte but letters, digits and
// "-._~" as "%XX".
std::string percent_encode(std::string_view text);

}  // namespace core::net
