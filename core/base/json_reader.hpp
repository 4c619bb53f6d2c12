#pragma once
// Strict reading of JSON text into typed records.
//
// `parse_strict` keeps what a plain JSON value forgets: object members in
// source order including repeated keys, numbers as written, and where each
// value ends. `read_record` then checks one record against its field table:
// keys match exactly, unknown keys are skipped, a repeated known key, a missing
// required key, a wrong type or an integer out of range fails. Messages read
// like "missing field `payload` at line 1 column 60" or, for a fault inside a
// field, "title: invalid type: integer `1`, expected a string at line 1 column 10".

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/error.hpp"
#include "core/base/json.hpp"

namespace core::json {

struct Node {
  enum class Kind { null, boolean, number, string, array, object };
  Kind kind = Kind::null;
  bool boolean = false;
  std::string text;  // a string's value, or a number's literal
  std::vector<Node> items;
  std::vector<std::pair<std::string, Node>> members;
  // Position of the value's last character (1-based line and column).
  int line = 1;
  int column = 0;

  // Defined out of line, where Node is complete: clang (which builds the
  // fuzz targets) rejects the implicit ones, as they instantiate
  // pair<string, Node> while Node is still incomplete.
  Node();
  Node(const Node&);
  Node(Node&&) noexcept;
  Node& operator=(const Node&);
  Node& operator=(Node&&) noexcept;
  ~Node();
};

// Exactly one JSON value, optionally surrounded by white space. Errors:
// "expected value at line 1 column 1", "EOF while parsing an object at line 1
// column 9", "trailing characters at line 1 column 13", ...
Result<Node> parse_strict(std::string_view text);

// The node as a plain value; of repeated keys the last one wins.
Json to_json(const Node& node);

enum class Type { text, boolean, i64, i32, u64, u32, u16, u8, f64, any };
enum class Presence { required, optional, defaulted };

struct FieldSpec {
  std::string_view key;
  Type type;
  Presence presence = Presence::required;
  Json fallback = nullptr;  // put in place of a missing key when `defaulted`
};

struct RecordSpec {
  std::string_view name;  // the record's type name, for length errors
  std::vector<FieldSpec> fields;
};

// One record's fields as read. A field is present when its key had a value
// (not null, for optional fields) or got its default.
class Fields {
 public:
  Fields(const RecordSpec& spec, std::vector<std::optional<Json>> values)
      : spec_(&spec), values_(std::move(values)) {}

  bool has(std::string_view key) const { return find(key) != nullptr; }
  // Present value of the field (null Json when absent).
  const Json& value(std::string_view key) const;

  std::string text(std::string_view key) const;
  std::optional<std::string> opt_text(std::string_view key) const;
  std::int64_t i64(std::string_view key) const;
  std::optional<std::int64_t> opt_i64(std::string_view key) const;
  std::uint64_t u64(std::string_view key) const;
  std::optional<std::uint64_t> opt_u64(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::optional<bool> opt_bool(std::string_view key) const;
  double f64(std::string_view key) const;
  // An `any` field: its value, null when absent.
  Json any(std::string_view key) const { return value(key); }

 private:
  const Json* find(std::string_view key) const;
  const RecordSpec* spec_;
  std::vector<std::optional<Json>> values_;
};

// A parsed value (object, or array read by position) into the record.
Result<Fields> read_record(const Node& node, const RecordSpec& spec);

// Decoded form pairs (a query string) into the record. Every value is text
// converted to the field's type: integers in decimal, booleans only from
// "true" and "false", an empty value an empty text or a failure for numbers.
// Messages: "missing field `repo`", "duplicate field `limit`",
// "invalid digit found in string", "provided string was not `true` or `false`".
Result<Fields> read_form(std::span<const std::pair<std::string, std::string>> pairs, const RecordSpec& spec);

// Records read from outside follow one convention: `static const RecordSpec& spec()`
// and `static T from_fields(const Fields&)`.
template <class T>
Result<T> read_as(const Node& node) {
  auto fields = read_record(node, T::spec());
  if (!fields) return std::unexpected(fields.error());
  return T::from_fields(*fields);
}

template <class T>
Result<T> read_form_as(std::span<const std::pair<std::string, std::string>> pairs) {
  auto fields = read_form(pairs, T::spec());
  if (!fields) return std::unexpected(fields.error());
  return T::from_fields(*fields);
}

}  // namespace core::json
