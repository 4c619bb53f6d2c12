/*
 * Turns JSON values into text and reads members and stored text back, answering bad input with a
 * value instead of an exception. Json and OrderedJson are distinct types, so their overloads share
 * templates to keep one set of rules. compact_string writes its escapes by hand, and these must
 * stay equal to the serializer's, which it falls back on.
 */
#include "core/base/json.hpp"

#include <algorithm>

#include "core/base/utf8.hpp"

namespace core::json {
namespace {
template <class J>
std::string dump(const J& value, int indent) {
  // An indent of -1 gives the one-line form; 0 would still break lines.
  return value.dump(indent, ' ', false, nlohmann::detail::error_handler_t::replace);
}

template <class J>
std::optional<std::string> string_in(const J& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->template get<std::string>();
}
}  // namespace

std::string compact(const Json& value) { return dump(value, -1); }
std::string compact(const OrderedJson& value) { return dump(value, -1); }

std::string compact_string(std::string_view text) {
  // Escaped here as the serializer escapes it: ASCII controls, quotes and
  // backslashes; the rest as it stands. Text that is not strict UTF-8 goes
  // through the serializer, which mends it.
  if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return c >= 0x80; }) && !valid_utf8(text))
    return compact(Json(std::string(text)));
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  // Runs of bytes that stand as they are go in whole.
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\') continue;
    // For a"b the quote at index 1 first flushes a, then plain moves to 2 and b waits for the
    // append after the loop.
    out.append(text, plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\u00";
        out += kHex[(c >> 4) & 0xF];
        out += kHex[c & 0xF];
      }
    }
  }
  out.append(text, plain);
  out += '"';
  return out;
}

std::string pretty(const Json& value) { return dump(value, 2); }
std::string pretty(const OrderedJson& value) { return dump(value, 2); }

std::optional<std::string> string_member(const Json& object, std::string_view key) { return string_in(object, key); }
std::optional<std::string> string_member(const OrderedJson& object, std::string_view key) {
  return string_in(object, key);
}

std::optional<Json> try_parse(std::string_view text) {
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  // Discarded marks a failed parse; the text null is valid JSON and comes back as a null value.
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace core::json
