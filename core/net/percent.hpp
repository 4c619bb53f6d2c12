#pragma once
// Percent-encoding and -decoding of URL parts.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace core::net {

// Decodes "%XX" escapes; with `plus_is_blank` (form data) "+" becomes a blank.
// A "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text, bool plus_is_blank = false);

// `text` as one query component: every byte but letters, digits and
// "-._~" as "%XX".
std::string percent_encode(std::string_view text);

// `text` as one path segment whatever it holds: percent-encoded, and "." and
// ".." escaped too, or a client would resolve them as steps up the path.
std::string path_segment(std::string_view text);

// The application/x-www-form-urlencoded form of the URL standard, as browsers
// send forms: letters, digits and "*-._" stay, a blank becomes "+", every
// other byte "%XX". Not curl's escaping, which writes a blank as "%20".
std::string form_encode(std::string_view text);
// "name=value&name=value", each side encoded as above, in the given order.
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace core::net
