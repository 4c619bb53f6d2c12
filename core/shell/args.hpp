#pragma once
// A command's arguments as the page sent them, with the shared decoding that
// every application's commands use. Failures read
//   invalid args `<key>` for command `<name>`: <reason>
// where the reason is "command <name> missing required key <key>" or the JSON
// reader's message ("invalid type: floating point `5.5`, expected u32").
// An optional argument is absent when its key is missing or null.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/json.hpp"
#include "core/base/json_reader.hpp"

namespace core::shell {

class EventEmitter;
class Executor;

template <class T>
using Decoded = std::expected<T, std::string>;

// An enumeration read from a variant name ("ApiKey") or a one-key object
// whose value is null ({"ApiKey": null}).
struct VariantSchema {
  std::string_view name;  // the type's name, for type errors
  std::span<const std::string_view> variants;
};

class Args {
 public:
  // Raw bytes instead of a JSON object: every argument fails, commands
  // without arguments still run.
  struct Bytes {
    std::string data;
  };

  Args(std::string command, json::Json object) : command_(std::move(command)), payload_(std::move(object)) {}
  Args(std::string command, Bytes bytes) : command_(std::move(command)), payload_(std::move(bytes)) {}

  const std::string& command() const { return command_; }
  // The label of the window whose page made the call; empty when the call
  // does not come from a window.
  const std::string& window() const { return window_; }
  void set_window(std::string label) { window_ = std::move(label); }
  // What a handler may reach beyond its arguments: the events to the
  // windows, and the task pool for work it starts.
  EventEmitter& events() const;
  Executor& tasks() const;
  void set_context(EventEmitter& events, Executor& tasks) {
    events_ = &events;
    tasks_ = &tasks;
  }
  // The JSON object (an empty one for a bytes payload).
  const json::Json& object() const;

  // T is std::string, bool, std::int64_t, std::int32_t, std::uint64_t, std::uint32_t,
  // std::uint16_t, std::vector<std::uint8_t> (a list of byte values), std::vector<std::string>, std::map<std::string, std::string> or json::Json.
  template <class T>
  Decoded<T> required(std::string_view key) const;
  template <class T>
  Decoded<std::optional<T>> optional(std::string_view key) const;

  // Several required strings in the order of `keys`, or the first one's failure.
  template <std::size_t N>
  Decoded<std::array<std::string, N>> required_strings(const std::string_view (&keys)[N]) const {
    std::array<std::string, N> values;
    for (std::size_t i = 0; i < N; ++i) {
      auto value = required<std::string>(keys[i]);
      if (!value) return std::unexpected(value.error());
      values[i] = std::move(*value);
    }
    return values;
  }

  // The variant's index in `schema.variants`.
  Decoded<std::size_t> required_variant(std::string_view key, const VariantSchema& schema) const;

  // A record read strictly by its table, `T::schema()` unless one is given.
  template <class T>
  Decoded<T> required_record(std::string_view key, const json::RecordSchema<T>& schema = T::schema()) const {
    auto node = record_node(key);
    if (!node) return std::unexpected(node.error());
    auto r = schema.read(*node);
    if (!r) return std::unexpected(invalid(key, r.error().message()));
    return std::move(*r);
  }

 private:
  // The key's value: nullopt when absent (missing or null when `null_absent`).
  Decoded<std::optional<json::Json>> lookup(std::string_view key, bool null_absent) const;
  Decoded<json::Json> present(std::string_view key) const;
  Decoded<json::Node> record_node(std::string_view key) const;
  std::string invalid(std::string_view key, std::string_view reason) const;

  std::string command_;
  std::string window_;
  EventEmitter* events_ = nullptr;
  Executor* tasks_ = nullptr;
  std::variant<json::Json, Bytes> payload_;
};

}  // namespace core::shell
