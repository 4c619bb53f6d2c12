#pragma once
// Strict reading of JSON text into typed records.
//
// `parse_strict` keeps what a plain JSON value forgets: object members in
// source order including repeated keys, numbers as written, and where each
// value ends. A `RecordSchema` binds each key of a record to the member it
// fills; reading checks the input against it (keys match exactly, unknown keys
// are skipped, a repeated known key, a missing required key, a wrong type or
// an integer out of range fails) and then fills the members. Messages read
// like "missing field `payload` at line 1 column 60" or, for a fault inside a
// field, "title: invalid type: integer `1`, expected a string at line 1 column 10".

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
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

// The node's pretty text, as pretty(to_json(node)) writes it: keys in
// ascending byte order, of repeated keys the last one, strings and numbers as
// the JSON writer gives them; without building the plain value.
std::string pretty(const Node& node);

// The value of `key` in an object node, the last one of repeated keys as
// to_json keeps it; null for a node that is no object or lacks the key.
const Node* member(const Node& object, std::string_view key);
// The same in a node of one's own, whose value may be moved out.
Node* member(Node& object, std::string_view key);

// What a value is, as type errors name it: "null", "boolean `true`",
// "integer `1`", "floating point `2.5`", "string \"a\"", "sequence", "map".
std::string describe(const Node& node);

enum class Type { text, boolean, i64, i32, u64, u32, u16, u8, f64, any };
enum class Presence { required, optional, defaulted };

// How one key is read: its type, whether it may be missing, and the value a
// missing `defaulted` key takes.
struct FieldRule {
  std::string_view key;
  Type type;
  Presence presence = Presence::required;
  Json fallback = nullptr;
};

// How a record's messages read: `located` names the field's path and the
// position in the text ("title: invalid type: ... at line 1 column 10");
// `plain` gives the bare reason, for records that reach their reader as a
// value rather than as text ("invalid type: integer `1`, expected a string"),
// and an array longer than the record reads "invalid length 6, expected
// fewer elements in array".
enum class Messages { located, plain };

// A record's rules in the order of its fields, which is also the order of
// the array form.
struct RecordRules {
  std::string_view name;  // the record's type name, for length errors
  std::vector<FieldRule> fields;
  Messages messages = Messages::located;
};

// One field as read: its value (nullopt when absent, or null for an optional
// key) and, when it came from parsed JSON, the node that held it.
struct Slot {
  std::optional<Json> value;
  const Node* node = nullptr;
};

// The slots of a record, one per rule and in the rules' order.
Result<std::vector<Slot>> read_values(const Node& node, const RecordRules& rules);

// Decoded form pairs (a query string) into the record's slots. Every value is
// text converted to the field's type: integers in decimal, booleans only from
// "true" and "false", an empty value an empty text or a failure for numbers.
// Messages: "missing field `repo`", "duplicate field `limit`",
// "invalid digit found in string", "provided string was not `true` or `false`".
Result<std::vector<Slot>> read_form_values(std::span<const std::pair<std::string, std::string>> pairs,
                                           const RecordRules& rules);

namespace binding {

template <class M>
struct Unwrap {
  using type = M;
  static constexpr bool optional = false;
};
template <class V>
struct Unwrap<std::optional<V>> {
  using type = V;
  static constexpr bool optional = true;
};

template <class V>
concept Record = requires { V::schema(); };

template <class V>
constexpr Type type_of() {
  if constexpr (std::is_same_v<V, std::string>) return Type::text;
  else if constexpr (std::is_same_v<V, bool>) return Type::boolean;
  else if constexpr (std::is_same_v<V, double>) return Type::f64;
  else if constexpr (std::is_same_v<V, std::int64_t>) return Type::i64;
  else if constexpr (std::is_same_v<V, std::int32_t>) return Type::i32;
  else if constexpr (std::is_same_v<V, std::uint64_t>) return Type::u64;
  else if constexpr (std::is_same_v<V, std::uint32_t>) return Type::u32;
  else if constexpr (std::is_same_v<V, std::uint16_t>) return Type::u16;
  else if constexpr (std::is_same_v<V, std::uint8_t>) return Type::u8;
  else if constexpr (std::is_same_v<V, Json> || Record<V>) return Type::any;
  else static_assert(sizeof(V) == 0, "a member of this type needs a converter");
}

// A value that a converter or a nested record refuses when it came from a
// query, where there is no JSON node to read.
Error needs_json();

}  // namespace binding

// The items of a sequence; anything else fails like a field of the wrong
// type ("invalid type: map, expected a sequence at line 1 column 9").
Result<std::span<const Node>> sequence_items(const Node& node);
// A sequence of texts; a fault in an item names its index ("1: invalid type: ...").
Result<std::vector<std::string>> read_texts(const Node& node);

// Aborts, naming the record and the key, when a table binds a key twice or
// gives a default of another type than its field's: faults of the table.
void check_rules(const RecordRules& rules);

// One key bound to the member it fills. The rule follows the member's type:
// std::optional members are optional, the rest required.
template <class T>
class Field {
 public:
  using Fill = std::function<Status(T&, const Slot&)>;

  Field(FieldRule rule, Fill fill) : rule_(std::move(rule)), fill_(std::move(fill)) {}

  // A missing key (or null) leaves the member as it was built.
  Field optional() && { return with(Presence::optional, nullptr); }
  // A missing key takes this value; null stays a type error.
  Field or_default(Json value) && { return with(Presence::defaulted, std::move(value)); }
  const FieldRule& rule() const { return rule_; }
  Status fill(T& record, const Slot& slot) const { return fill_(record, slot); }

 private:
  Field with(Presence p, Json fallback) {
    rule_.presence = p;
    rule_.fallback = std::move(fallback);
    return std::move(*this);
  }
  FieldRule rule_;
  Fill fill_;
};

// `key` read into `member`: a text, boolean, number, any JSON value, or a
// nested record (a type with its own `schema()`), each possibly optional. An
// integer member may be read in the range of another integer type `Range`.
template <class Range = void, class T, class M>
Field<T> field(std::string_view key, M T::*member) {
  using U = binding::Unwrap<M>;
  using V = typename U::type;
  static_assert(std::is_void_v<Range> || (std::is_integral_v<Range> && std::is_integral_v<V>),
                "only an integer member is read in another integer's range");
  constexpr Type type = binding::type_of<std::conditional_t<std::is_void_v<Range>, V, Range>>();
  FieldRule rule{key, type, U::optional ? Presence::optional : Presence::required};
  return Field<T>(std::move(rule), [member](T& record, const Slot& slot) -> Status {
    if constexpr (binding::Record<V>) {
      if (!slot.node) return std::unexpected(binding::needs_json());
      auto inner = V::schema().read(*slot.node);
      if (!inner) return std::unexpected(inner.error());
      record.*member = std::move(*inner);
    } else if constexpr (std::is_same_v<V, Json>) {
      record.*member = *slot.value;
    } else {
      record.*member = slot.value->template get<V>();
    }
    return {};
  });
}

// `key` read into `member` by a converter of its JSON value, or of its node
// where positions or repeated keys matter. Its message is prefixed with the key.
template <class T, class M, class Convert>
Field<T> field(std::string_view key, M T::*member, Convert convert) {
  static_assert(!std::is_convertible_v<const Node&, Json>, "a node must not pass for a JSON value");
  using U = binding::Unwrap<M>;
  FieldRule rule{key, Type::any, U::optional ? Presence::optional : Presence::required};
  return Field<T>(std::move(rule), [member, convert](T& record, const Slot& slot) -> Status {
    auto converted = [&] {
      if constexpr (std::is_invocable_v<Convert, const Node&>) {
        using R = std::invoke_result_t<Convert, const Node&>;
        return slot.node ? convert(*slot.node) : R(std::unexpected(binding::needs_json()));
      } else {
        return convert(*slot.value);
      }
    }();
    if (!converted) return std::unexpected(converted.error());
    record.*member = std::move(*converted);
    return {};
  });
}

// A record's keys, each bound to its member: the reader checks the input
// against the rules, then fills a default-built T field by field.
template <class T>
class RecordSchema {
 public:
  RecordSchema(std::string_view name, std::vector<Field<T>> fields, Messages messages = Messages::located)
      : fields_(std::move(fields)) {
    rules_.name = name;
    rules_.messages = messages;
    for (const auto& f : fields_) rules_.fields.push_back(f.rule());
    check_rules(rules_);
  }

  const RecordRules& rules() const { return rules_; }

  // A parsed value (object, or array read by position) into the record.
  Result<T> read(const Node& node) const {
    auto slots = read_values(node, rules_);
    if (!slots) return std::unexpected(slots.error());
    return fill(*slots);
  }

  Result<T> read_form(std::span<const std::pair<std::string, std::string>> pairs) const {
    auto slots = read_form_values(pairs, rules_);
    if (!slots) return std::unexpected(slots.error());
    return fill(*slots);
  }

 private:
  Result<T> fill(const std::vector<Slot>& slots) const {
    T record{};
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (!slots[i].value) continue;
      auto done = fields_[i].fill(record, slots[i]);
      if (!done) {
        if (rules_.messages == Messages::plain) return std::unexpected(done.error());
        return fail(std::string(rules_.fields[i].key) + ": " + done.error().message());
      }
    }
    return record;
  }

  RecordRules rules_;
  std::vector<Field<T>> fields_;
};

// Records read from outside declare `static const RecordSchema<T>& schema()`.
template <class T>
Result<T> read_as(const Node& node) {
  return T::schema().read(node);
}

template <class T>
Result<T> read_form_as(std::span<const std::pair<std::string, std::string>> pairs) {
  return T::schema().read_form(pairs);
}

}  // namespace core::json
