/*
 * Decodes a command's JSON arguments into typed values, wording each failure so that it names the
 * key and the command. The readers go through lookup, which tells a bytes payload, an absent key
 * and a present value apart; convert then checks the value's JSON type and range, and invalid
 * wraps the reason it gives. A failure comes back as the error side of Decoded. Handlers also get
 * their event emitter and executor here, with fallbacks when set_context was not called.
 */
#include "core/shell/args.hpp"

#include "core/shell/events.hpp"
#include "core/shell/executor.hpp"

#include <limits>

namespace core::shell {
namespace {

using json::Json;

// Words the value for an error message. Scalars show their content, as in integer `7`, while
// arrays and objects give only their kind, so a large argument does not flood the message.
std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case Json::value_t::string: return "string " + json::compact(v);
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalid_type(const Json& v, std::string_view expected) {
  return "invalid type: " + describe(v) + ", expected " + std::string(expected);
}

Decoded<std::string> text(const Json& v) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  return v.get<std::string>();
}

// Whole numbers only; a fraction or exponent form never passes.
template <class I>
Decoded<I> integer(const Json& v, std::string_view name) {
  // The JSON library stores non-negative parsed numbers as unsigned and negative ones as signed,
  // and is_number_integer is true for both, so the unsigned case has to be tested first. A number
  // of the right kind but out of range falls through to the last return: 70000 read as u16 gives
  // "invalid value: integer `70000`, expected u16", whereas 5.5 gives "invalid type".
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<I>::max())) return static_cast<I>(u);
  } else if (v.is_number_integer()) {
    const auto s = v.get<std::int64_t>();
    // The signed and unsigned targets are split at compile time so that no comparison mixes signs.
    // For an unsigned target the test for s >= 0 comes before the cast; otherwise -1 would turn
    // into a huge positive number.
    if constexpr (std::is_signed_v<I>) {
      if (s >= std::numeric_limits<I>::min() && s <= std::numeric_limits<I>::max()) return static_cast<I>(s);
    } else if (s >= 0 && static_cast<std::uint64_t>(s) <= std::numeric_limits<I>::max()) {
      return static_cast<I>(s);
    }
  } else {
    return std::unexpected(invalid_type(v, name));
  }
  return std::unexpected("invalid value: integer `" + v.dump() + "`, expected " + std::string(name));
}

// One branch is compiled for each supported type. The reasons returned here name neither key nor
// command; the caller adds both through invalid.
template <class T>
Decoded<T> convert(const Json& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    return text(v);
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean()) return std::unexpected(invalid_type(v, "a boolean"));
    return v.get<bool>();
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return integer<std::int64_t>(v, "i64");
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    return integer<std::int32_t>(v, "i32");
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    return integer<std::uint64_t>(v, "u64");
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return integer<std::uint32_t>(v, "u32");
  } else if constexpr (std::is_same_v<T, std::uint16_t>) {
    return integer<std::uint16_t>(v, "u16");
  } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
    if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
    std::vector<std::uint8_t> out;
    out.reserve(v.size());
    for (const auto& item : v) {
      // A single bad element fails the whole list: [1, 256] yields the reason "invalid value:
      // integer `256`, expected u8", without the element's position.
      auto byte = integer<std::uint8_t>(item, "u8");
      if (!byte) return std::unexpected(byte.error());
      out.push_back(*byte);
    }
    return out;
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
    std::vector<std::string> out;
    for (const auto& item : v) {
      auto s = text(item);
      if (!s) return std::unexpected(s.error());
      out.push_back(std::move(*s));
    }
    return out;
  } else if constexpr (std::is_same_v<T, std::map<std::string, std::string>>) {
    if (!v.is_object()) return std::unexpected(invalid_type(v, "a map"));
    std::map<std::string, std::string> out;
    for (const auto& [k, item] : v.items()) {
      auto s = text(item);
      if (!s) return std::unexpected(s.error());
      out.emplace(k, std::move(*s));
    }
    return out;
  } else {
    // An unsupported T stops the build here instead of passing through as raw JSON.
    static_assert(std::is_same_v<T, Json>);
    return v;
  }
}

}  // namespace

namespace {

// Where a handler's tasks run when it is called without a dispatcher, as in
// tests: at once, on the calling thread.
class InlineExecutor final : public Executor {
 public:
  // The work has finished by the time post returns, so a caller holding a lock that the work also
  // takes would block itself.
  void post(std::function<void()> work) override { work(); }
};

}  // namespace

// The emitter and the executor are borrowed pointers, so both must outlive these arguments and
// whatever still uses the references.
EventEmitter& Args::events() const { return events_ ? *events_ : no_events(); }

Executor& Args::tasks() const {
  // One instance shared by all Args without a context; it keeps no state, so sharing it is
  // harmless.
  static InlineExecutor at_once;
  return tasks_ ? *tasks_ : at_once;
}

const json::Json& Args::object() const {
  // Static because a reference is returned. A payload that is JSON but not an object, such as a
  // list, also reads as empty, so its required keys are reported as missing.
  static const Json empty = Json::object();
  const auto* object = std::get_if<Json>(&payload_);
  return object && object->is_object() ? *object : empty;
}

std::string Args::invalid(std::string_view key, std::string_view reason) const {
  return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(reason);
}

Decoded<std::optional<json::Json>> Args::lookup(std::string_view key, bool null_absent) const {
  // This must come before object(), which shows a bytes payload as an empty object: an optional
  // argument would then pass as absent instead of failing.
  if (std::holds_alternative<Bytes>(payload_))
    return std::unexpected(invalid(key, "command " + command_ + " expected a value for key " + std::string(key) +
                                            " but the IPC call used a bytes payload"));
  const Json& o = object();
  auto it = o.find(key);
  // Two levels of result: the outer one holds a failure, the inner one is empty for an absent key.
  // With null_absent false, a null counts as a present value and is handed on.
  if (it == o.end() || (null_absent && it->is_null())) return std::optional<Json>{};
  return std::optional<Json>(*it);
}

// Turns an absent key into an error but lets null through, so that the caller can report it as a
// wrong type rather than a missing key.
Decoded<json::Json> Args::present(std::string_view key) const {
  auto v = lookup(key, false);
  if (!v) return std::unexpected(v.error());
  if (!*v) return std::unexpected(invalid(key, "command " + command_ + " missing required key " + std::string(key)));
  return std::move(**v);
}

template <class T>
Decoded<T> Args::required(std::string_view key) const {
  auto v = present(key);
  if (!v) return std::unexpected(v.error());
  // The other types refuse null in convert, but Json accepts any value, so null has to be refused
  // here.
  if constexpr (std::is_same_v<T, Json>) {
    if (v->is_null()) return std::unexpected(invalid(key, invalid_type(*v, "any value")));
  }
  auto r = convert<T>(*v);
  if (!r) return std::unexpected(invalid(key, r.error()));
  return r;
}

template <class T>
Decoded<std::optional<T>> Args::optional(std::string_view key) const {
  auto v = lookup(key, true);
  if (!v) return std::unexpected(v.error());
  // An absent key is a success with an empty optional; a present value of the wrong type is still
  // an error.
  if (!*v) return std::optional<T>{};
  auto r = convert<T>(**v);
  if (!r) return std::unexpected(invalid(key, r.error()));
  return std::optional<T>(std::move(*r));
}

Decoded<std::size_t> Args::required_variant(std::string_view key, const VariantSchema& schema) const {
  auto v = present(key);
  if (!v) return std::unexpected(v.error());
  std::string name;
  if (v->is_string()) {
    name = v->get<std::string>();
  } else if (v->is_object() && v->size() == 1 && v->begin().value().is_null()) {
    name = v->begin().key();
  } else {
    return std::unexpected(invalid(key, invalid_type(*v, "enum " + std::string(schema.name))));
  }
  for (std::size_t i = 0; i < schema.variants.size(); ++i)
    if (schema.variants[i] == name) return i;
  // For variants A and B and the name C this reads: unknown variant `C`, expected one of `A`, `B`.
  std::string reason = "unknown variant `" + name + "`, expected one of ";
  for (std::size_t i = 0; i < schema.variants.size(); ++i)
    reason += (i ? ", `" : "`") + std::string(schema.variants[i]) + "`";
  return std::unexpected(invalid(key, reason));
}

Decoded<json::Node> Args::record_node(std::string_view key) const {
  auto v = present(key);
  if (!v) return std::unexpected(v.error());
  // The strict reader works on parsed text; the value's own text is its source.
  auto node = json::parse_strict(json::compact(*v));
  if (!node) return std::unexpected(invalid(key, node.error().message()));
  return std::move(*node);
}

// The template bodies are visible only in this file, so each type that other files use must be
// instantiated here; a new one also needs a branch in convert, or the static_assert fails.
#define CORE_SHELL_ARGS(T)                                                          \
  template Decoded<T> Args::required<T>(std::string_view) const;                    \
  template Decoded<std::optional<T>> Args::optional<T>(std::string_view) const;
CORE_SHELL_ARGS(std::string)
CORE_SHELL_ARGS(bool)
CORE_SHELL_ARGS(std::int64_t)
CORE_SHELL_ARGS(std::int32_t)
CORE_SHELL_ARGS(std::uint64_t)
CORE_SHELL_ARGS(std::uint32_t)
CORE_SHELL_ARGS(std::uint16_t)
CORE_SHELL_ARGS(std::vector<std::uint8_t>)
CORE_SHELL_ARGS(std::vector<std::string>)
using TextMap = std::map<std::string, std::string>;
// The alias is needed because the comma inside std::map<...> would split the macro's argument in
// two.
CORE_SHELL_ARGS(TextMap)
CORE_SHELL_ARGS(json::Json)
#undef CORE_SHELL_ARGS

}  // namespace core::shell
