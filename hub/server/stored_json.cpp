#include "hub/server/stored_json.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

namespace pellmoor::server {
namespace {

using core::json::Json;

// Follows the parser's events and checks that each token stands next in the
// text exactly as compact() would write it. Any difference stops the parse.
class CompactCheck {
 public:
  explicit CompactCheck(std::string_view text) : text_(text) {}
  bool whole_text_read() const { return pos_ == text_.size(); }

  bool null() { return value("null"); }
  bool boolean(bool b) { return value(b ? "true" : "false"); }
  bool number_integer(std::int64_t n) { return value(decimal(n)); }
  bool number_unsigned(std::uint64_t n) { return value(decimal(n)); }
  bool number_float(double n, const std::string&) { return value(core::json::compact(Json(n))); }
  bool string(std::string& s) { return before_value() && quoted(s); }
  bool binary(Json::binary_t&) { return false; }  // JSON text has none
  bool start_object(std::size_t) { return open(true, "{"); }
  bool key(std::string& k) {
    Level& level = levels_.back();
    if (level.members > 0 && !(level.last_key < k)) return false;  // out of order, or repeated
    if (level.members++ > 0 && !expect(",")) return false;
    if (!quoted(k) || !expect(":")) return false;
    level.last_key = std::move(k);
    return true;
  }
  bool end_object() { return close("}"); }
  bool start_array(std::size_t) { return open(false, "["); }
  bool end_array() { return close("]"); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  struct Level {
    bool object;
    std::size_t members = 0;
    std::string last_key;
  };

  template <class N>
  static std::string decimal(N n) {
    char buf[24];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
  }

  // An array's items after the first follow a comma; in an object, key() wrote it.
  bool before_value() {
    if (levels_.empty() || levels_.back().object) return true;
    return levels_.back().members++ == 0 || expect(",");
  }
  bool value(std::string_view token) { return before_value() && expect(token); }
  bool open(bool object, std::string_view token) {
    if (!value(token)) return false;
    levels_.push_back({object});
    return true;
  }
  bool close(std::string_view token) {
    levels_.pop_back();
    return expect(token);
  }
  // The writer escapes quotes, backslashes and control characters and keeps
  // every other byte; the parser has already checked the UTF-8.
  bool quoted(const std::string& s) {
    const bool plain = std::ranges::none_of(s, [](char c) { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; });
    if (!plain) return expect(core::json::compact(Json(s)));
    return expect("\"") && expect(s) && expect("\"");
  }
  bool expect(std::string_view token) {
    if (text_.substr(pos_, token.size()) != token) return false;
    pos_ += token.size();
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<Level> levels_;
};

}  // namespace

Json parse_stored_json(std::string_view text) { return core::json::try_parse(text).value_or(Json::object()); }

bool is_compact_json(std::string_view text) {
  CompactCheck check(text);
  try {
    return Json::sax_parse(text, &check) && check.whole_text_read();
  } catch (...) {  // the parser reports through the check; this is for allocation failures
    return false;
  }
}

void append_stored_json(std::string& out, std::string_view text) {
  if (is_compact_json(text)) out += text;
  else out += core::json::compact(parse_stored_json(text));
}

}  // namespace pellmoor::server
