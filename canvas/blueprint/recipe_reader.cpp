/*
 * Reads a blueprint's YAML tree into a RecipeFile, checking shapes and number ranges but not how
 * steps relate. read_recipe loads the tree, checks the top level and passes each item to
 * read_node, which picks out the known keys and converts them with the small typed readers. Each
 * reader is given the path of its value, so an error can name the place. The first error returned
 * ends the whole reading, and no partial recipe comes back.
 */
#include "canvas/blueprint/recipe_reader.hpp"

#include <array>
#include <charconv>
#include <map>
#include <span>

#include "canvas/blueprint/yaml_tree.hpp"

namespace tessaly::blueprint {
namespace {

using Kind = YamlValue::Kind;
template <class T>
using Read = std::expected<T, std::string>;

// A new key must be added to these tables before find can see it, because known_entries copies
// only the listed ones.
constexpr std::array<std::string_view, 3> kFileKeys = {"version", "name", "nodes"};
constexpr std::array<std::string_view, 10> kNodeKeys = {"id",  "type",         "name", "run",        "goal",
                                                        "cwd", "timeout_secs", "env",  "depends_on", "on_failure"};

// Quoted text keeps its quotes in the message, which shows why \"5\" is refused where 5 is
// accepted.
std::string found(const YamlValue& v) {
  switch (v.kind) {
    case Kind::null:
      return "null";
    case Kind::sequence:
      return "a list";
    case Kind::mapping:
      return "a mapping";
    case Kind::scalar:
      break;
  }
  return v.plain ? v.text : "\"" + v.text + "\"";
}

// For a quoted 5 as the first step's timeout: nodes[0].timeout_secs: expected an unsigned 64-bit
// integer, found \"5\", then the position.
std::unexpected<std::string> expected(const std::string& where, std::string_view what, const YamlValue& v) {
  return std::unexpected(where + ": expected " + std::string(what) + ", found " + found(v) + position_of(v));
}

// The values of `keys` in `map`; a key of `keys` written twice is refused,
// any other key (one that is not even a scalar) passes unread.
Read<std::map<std::string_view, YamlRef>> known_entries(const YamlValue& map, std::span<const std::string_view> keys,
                                                       const std::string& where) {
  // The map's keys are views from `keys`, not from the document.
  std::map<std::string_view, YamlRef> out;
  for (const auto& [key, value] : map.entries) {
    if (key->kind != Kind::scalar) continue;
    for (std::string_view k : keys) {
      if (key->text != k) continue;
      if (!out.emplace(k, value).second)
        return std::unexpected(where + ": duplicate key `" + key->text + "`" + position_of(*key));
    }
  }
  return out;
}

// Null means the key was not written. A key written with a null value still gives a value, which
// each reader treats in its own way.
const YamlValue* find(const std::map<std::string_view, YamlRef>& fields, std::string_view key) {
  auto it = fields.find(key);
  return it == fields.end() ? nullptr : it->second.get();
}

// Text where a scalar of any kind counts; an unquoted null is absent.
Read<std::optional<std::string>> optional_text(const YamlValue* v, const std::string& where) {
  if (v == nullptr || v->kind == Kind::null) return std::nullopt;
  if (v->kind != Kind::scalar) return expected(where, "text", *v);
  return v->text;
}

// A null as its written form: in a list or as an environment value it is
// text like any other.
Read<std::string> any_text(const YamlValue& v, const std::string& where) {
  if (v.kind == Kind::null || v.kind == Kind::scalar) return v.text;
  return expected(where, "text", v);
}

template <class T>
Read<std::optional<T>> optional_unsigned(const YamlValue* v, const std::string& where, std::string_view what) {
  if (v == nullptr || v->kind == Kind::null) return std::nullopt;
  // The digit test refuses signs, fractions, hex forms and quoted numbers. from_chars then catches
  // what is too large: 4294967296 fails for 32 bits but passes for 64.
  T value = 0;
  const bool digits = v->kind == Kind::scalar && v->plain && !v->text.empty() &&
                      v->text.find_first_not_of("0123456789") == std::string::npos;
  if (!digits) return expected(where, what, *v);
  const char* end = v->text.data() + v->text.size();
  auto [ptr, ec] = std::from_chars(v->text.data(), end, value);
  if (ec != std::errc() || ptr != end) return expected(where, what, *v);
  return value;
}

// Nothing written is an empty list; a null word, like any scalar, is not a list.
Read<std::span<const YamlRef>> list(const YamlValue* v, const std::string& where, std::string_view what) {
  if (v == nullptr || (v->kind == Kind::null && v->text.empty())) return std::span<const YamlRef>();
  if (v->kind != Kind::sequence) return expected(where, what, *v);
  // The span borrows the tree's items, so the tree must outlive it.
  return std::span<const YamlRef>(v->items);
}

// An absent env stays distinct from an empty mapping, which gives a map with no entries.
Read<std::optional<std::map<std::string, std::string>>> optional_env(const YamlValue* v, const std::string& where) {
  if (v == nullptr || v->kind == Kind::null) return std::nullopt;
  if (v->kind != Kind::mapping) return expected(where, "a mapping of names to text", *v);
  std::map<std::string, std::string> env;
  for (const auto& [key, value] : v->entries) {
    auto name = any_text(*key, where);
    if (!name) return std::unexpected(name.error());
    auto text = any_text(*value, where + "." + *name);
    if (!text) return std::unexpected(text.error());
    // A name met again replaces the earlier value.
    env[*name] = std::move(*text);
  }
  return env;
}

Read<RecipeNode> read_node(const YamlValue& v, const std::string& where) {
  if (v.kind != Kind::mapping) return expected(where, "a mapping", v);
  auto fields = known_entries(v, kNodeKeys, where);
  if (!fields) return std::unexpected(fields.error());
  auto field = [&](std::string_view key) { return find(*fields, key); };
  auto at = [&](std::string_view key) { return where + "." + std::string(key); };

  RecipeNode node;
  const YamlValue* id = field("id");
  // The id has no default: leaving it out and writing null are both refused, with different
  // messages.
  if (id == nullptr) return std::unexpected(where + ": missing key `id`" + position_of(v));
  if (id->kind != Kind::scalar) return expected(at("id"), "text", *id);
  node.id = id->text;

  auto type = optional_text(field("type"), at("type"));
  auto name = optional_text(field("name"), at("name"));
  auto run = optional_text(field("run"), at("run"));
  auto goal = optional_text(field("goal"), at("goal"));
  auto cwd = optional_text(field("cwd"), at("cwd"));
  auto on_failure = optional_text(field("on_failure"), at("on_failure"));
  // All six are read before any is checked, so with several bad ones the error is the first in
  // this order, not in the file's.
  for (const auto* text : {&type, &name, &run, &goal, &cwd, &on_failure})
    if (!*text) return std::unexpected(text->error());
  auto timeout = optional_unsigned<std::uint64_t>(field("timeout_secs"), at("timeout_secs"),
                                                  "an unsigned 64-bit integer");
  if (!timeout) return std::unexpected(timeout.error());
  auto env = optional_env(field("env"), at("env"));
  if (!env) return std::unexpected(env.error());
  auto deps = list(field("depends_on"), at("depends_on"), "a list of ids");
  if (!deps) return std::unexpected(deps.error());
  // The index goes into the path, counted from zero: a bad second entry is reported at
  // depends_on[1].
  for (std::size_t i = 0; i < deps->size(); ++i) {
    auto dep = any_text(*(*deps)[i], at("depends_on") + "[" + std::to_string(i) + "]");
    if (!dep) return std::unexpected(dep.error());
    node.depends_on.push_back(std::move(*dep));
  }

  node.name = name->value_or(node.id);
  // Any type but agentic, an absent one included, makes a shell step. That run or goal is there to
  // match the type is not checked here.
  node.node_type = *type == "agentic" ? NodeType::agentic : NodeType::shell;
  node.run = std::move(*run);
  node.goal = std::move(*goal);
  node.cwd = std::move(*cwd);
  node.timeout_secs = *timeout;
  node.env = std::move(*env);
  node.on_failure = *on_failure == "continue" ? OnFailure::cont : OnFailure::stop;
  return node;
}

}  // namespace

std::expected<RecipeFile, std::string> read_recipe(std::string_view text) {
  auto root = load_yaml_document(text);
  if (!root) return std::unexpected(root.error());
  // `root` owns the tree that the fields and spans below point into, so it has to stay alive until
  // the last node is read.
  const YamlValue& top = **root;
  // An empty document is a mapping without any key.
  if (top.kind == Kind::null && top.text.empty()) return std::unexpected(std::string("missing key `nodes`"));
  if (top.kind != Kind::mapping) return expected("the top level", "a mapping", top);
  auto fields = known_entries(top, kFileKeys, "the top level");
  if (!fields) return std::unexpected(fields.error());

  // The version is checked for form and range, then dropped; no value of it changes the reading.
  if (auto version = optional_unsigned<std::uint32_t>(find(*fields, "version"), "version",
                                                      "an unsigned 32-bit integer");
      !version)
    return std::unexpected(version.error());
  auto name = optional_text(find(*fields, "name"), "name");
  if (!name) return std::unexpected(name.error());
  const YamlValue* nodes = find(*fields, "nodes");
  if (nodes == nullptr) return std::unexpected("missing key `nodes`" + position_of(top));
  // A `nodes` key with nothing after it gives a recipe without steps, while a missing key is an
  // error.
  auto items = list(nodes, "nodes", "a list of nodes");
  if (!items) return std::unexpected(items.error());

  RecipeFile file{.name = std::move(*name), .nodes = {}};
  for (std::size_t i = 0; i < items->size(); ++i) {
    auto node = read_node(*(*items)[i], "nodes[" + std::to_string(i) + "]");
    if (!node) return std::unexpected(node.error());
    file.nodes.push_back(std::move(*node));
  }
  return file;
}

}  // namespace tessaly::blueprint
