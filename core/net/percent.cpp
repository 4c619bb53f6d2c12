/*
 * Escapes and unescapes URL text byte by byte. The encoders share one loop and differ in the bytes
 * they keep and how they write a blank; decoding copies whatever is not a valid escape instead of
 * failing.
 */
#include "core/net/percent.hpp"

namespace core::net {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Letters, digits and "-._": left as they are by both encodings.
bool unreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

// Every byte that `keep` does not accept as "%XX", a blank as "+" in form data.
template <class Keep>
std::string escaped(std::string_view text, Keep keep, bool blank_as_plus) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Unsigned, since a negative char would index outside kHex; byte 0xE9 gives 14 and 9, so
    // "%E9".
    const auto b = static_cast<unsigned char>(c);
    if (keep(c)) {
      out += c;
    } else if (blank_as_plus && c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

}  // namespace

std::string percent_decode(std::string_view text, bool plus_is_blank) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        // With the loop's own step this passes all three characters, so decoded output is not
        // decoded again: "%2541" becomes "%41".
        i += 2;
        continue;
      }
    }
    out += (plus_is_blank && c == '+') ? ' ' : c;
  }
  return out;
}

std::string percent_encode(std::string_view text) {
  return escaped(text, [](char c) { return unreserved(c) || c == '~'; }, false);
}

std::string path_segment(std::string_view text) {
  // percent_encode keeps dots, so these two need their own case; "..." passes unchanged.
  if (text == "." || text == "..") return text.size() == 1 ? "%2E" : "%2E%2E";
  return percent_encode(text);
}

std::string form_encode(std::string_view text) {
  return escaped(text, [](char c) { return unreserved(c) || c == '*'; }, true);
}

std::string form_encode(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    // Empty only before the first pair, since even an empty name and value add "=".
    if (!out.empty()) out += '&';
    out += form_encode(name) + '=' + form_encode(value);
  }
  return out;
}

}  // namespace core::net
