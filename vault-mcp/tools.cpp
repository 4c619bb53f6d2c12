/*
 * Describes each tool to an MCP client and turns each call into one vault request. A ParamRecord
 * serves both sides: schema() renders it for the client, and read_slots() checks the arguments
 * against rules made from the same list, so what is offered and what is accepted change together.
 * Calls of plain texts, or of nothing, go through call_vault; those carrying a map of fields are
 * built as JSON in raw_call. Arguments that do not fit fail the call, while a failed exchange with
 * the vault comes back as ordinary text from result_text().
 */
#include "vault-mcp/tools.hpp"

#include <algorithm>
#include <cctype>

#include "vault/mcp/protocol.hpp"

namespace lockmere_mcp {
namespace {

using core::json::Json;
using core::json::Node;
using core::json::OrderedJson;
using core::json::Presence;
using core::json::Type;
using Limit = std::chrono::milliseconds;

// One parameter of a tool: a text, or a map of texts.
struct Param {
  std::string_view key;
  // Read as Type::any by the record's rules; read_params then has read_text_map read the contents.
  bool map = false;
  bool required = true;
  std::string_view description;
};

// `rules.fields` follows `params` one for one, and read_params takes slot i as the value of
// params[i], so both must keep the same order.
struct ParamRecord {
  std::string_view title;
  std::vector<Param> params;
  core::json::RecordRules rules;
};

ParamRecord record(std::string_view title, std::vector<Param> params) {
  core::json::RecordRules rules{title, {}};
  // The rule copies the key's view, which points at a string literal and not into `params`, so
  // moving the vector below leaves it valid.
  for (const auto& p : params)
    rules.fields.push_back({p.key, p.map ? Type::any : Type::text, p.required ? Presence::required : Presence::optional});
  core::json::check_rules(rules);
  return {title, std::move(params), std::move(rules)};
}

// For get_params() this gives `required` as ["name"], with "field" listed under `properties` only
// and marked nullable.
OrderedJson schema(const ParamRecord& r) {
  OrderedJson properties = OrderedJson::object();
  OrderedJson required = OrderedJson::array();
  for (const auto& p : r.params) {
    OrderedJson prop;
    prop["type"] = p.map ? "object" : "string";
    // The nested braces make an object, {"type": "string"}: each value of the map must be a text,
    // under whatever key.
    if (p.map) prop["additionalProperties"] = {{"type", "string"}};
    if (!p.required) prop["nullable"] = true;
    prop["description"] = p.description;
    properties[std::string(p.key)] = std::move(prop);
    if (p.required) required.push_back(p.key);
  }
  OrderedJson s;
  s["$schema"] = "https://json-schema.org/draft/2020-12/schema";
  s["title"] = r.title;
  s["type"] = "object";
  s["properties"] = std::move(properties);
  s["required"] = std::move(required);
  return s;
}

// The empty `properties` is kept so that a lookup with at("properties") works on these tools too.
OrderedJson no_params() { return {{"type", "object"}, {"properties", OrderedJson::object()}}; }

// The reader's messages point into the whole JSON-RPC line; the agent only
// sees its arguments, so the position is left out.
std::string without_position(std::string message) {
  for (auto at = message.rfind(" at line "); at != std::string::npos; at = message.rfind(" at line ")) {
    const std::string_view rest = std::string_view(message).substr(at + 9);
    const auto column = rest.find(" column ");
    auto digits = [](std::string_view s) {
      // isdigit is undefined for negative values, hence unsigned char for bytes outside ASCII.
      return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
    };
    // npos must be tested first: npos + 8 wraps round to 7, and the last substr would then start
    // at an unrelated place.
    if (column == std::string_view::npos || !digits(rest.substr(0, column)) || !digits(rest.substr(column + 8)))
      break;
    message.erase(at);
  }
  return message;
}

// The arguments read into the record's slots.
core::Result<std::vector<core::json::Slot>> read_slots(const Node& arguments, const ParamRecord& r) {
  auto slots = core::json::read_values(arguments, r.rules);
  if (!slots) return core::fail(without_position(slots.error().message()));
  return slots;
}

// The arguments as the record's values: texts, and the map parameter as a JSON object of texts.
core::Result<Json> read_params(const Node& arguments, const ParamRecord& r) {
  auto slots = read_slots(arguments, r);
  if (!slots) return std::unexpected(slots.error());
  Json values = Json::object();
  for (std::size_t i = 0; i < r.params.size(); ++i) {
    const auto& slot = (*slots)[i];
    // A parameter without a value gets no key at all, which is how raw_call later tells what was
    // given.
    if (!slot.value) continue;
    const auto key = std::string(r.params[i].key);
    if (!r.params[i].map) {
      values[key] = *slot.value;
      continue;
    }
    auto map = lockmere::mcp::read_text_map(*slot.node);
    // read_text_map is handed only the node, so the parameter's key is put in front here, as in
    // "fields: ...".
    if (!map) return core::fail(without_position(key + ": " + map.error().message()));
    values[key] = *map;
  }
  return values;
}

// The order matters here: get_secret picks its slots by index, `name` at 0 and `field` at 1.
const ParamRecord& get_params() {
  static const ParamRecord r = record(
      "GetSecretParams",
      {{"name", false, true, "The name of the secret to retrieve"},
       {"field", false, false, "Optional: specific field to retrieve (e.g. 'password', 'key', 'token')"}});
  return r;
}

const ParamRecord& add_params() {
  static const ParamRecord r = record(
      "AddSecretParams",
      {{"name", false, true, "Name for the new secret (must be unique)"},
       {"kind", false, false, "Kind of secret: Password, ApiKey, SshKey, Certificate, EnvFile, Generic"},
       {"fields", true, true, R"(Key-value map of secret fields (e.g. {"key": "sk-abc123", "service": "openai"}))"},
       {"notes", false, false, "Optional notes about this secret"}});
  return r;
}

const ParamRecord& update_params() {
  static const ParamRecord r = record(
      "UpdateSecretParams",
      {{"name", false, true,
        "Name of the secret to update (must be claude or shared origin \xE2\x80\x94 cannot modify human secrets)"},
       {"fields", true, true, "New key-value field values to store"},
       {"icon", false, false,
        "Optional: emoji to use as the icon in the UI (e.g. \"\xF0\x9F\x94\x91\", \"\xE2\x9C\x85\")"}});
  return r;
}

// A text parameter's value as read, if it was given.
std::optional<std::string_view> text_of(const core::json::Slot& slot) {
  // The view refers to the string inside the slot, so the slots must outlive its use.
  if (!slot.value) return std::nullopt;
  return slot.value->get_ref<const std::string&>();
}

// A request built whole: `cmd` and the parameters that were given, of those the command sends.
core::Result<std::string> raw_call(std::string_view cmd, const Node& arguments, std::chrono::milliseconds limit,
                                   const ParamRecord& r, std::vector<std::string_view> sent) {
  auto values = read_params(arguments, r);
  if (!values) return std::unexpected(values.error());
  Json request{{"cmd", cmd}};
  // An update_secret call without an icon sends just `cmd`, `name` and `fields`; the missing key
  // is not sent as null.
  for (auto key : sent)
    if (values->contains(key)) request[std::string(key)] = (*values)[std::string(key)];
  // Once the arguments fit, the call succeeds even if the vault refuses: the refusal is the
  // result's text.
  return result_text(send_raw_request(socket_path(), request, limit));
}

// Nothing sorts this list, so a new tool must be written in at its place by name. One that answers
// with a secret's value, or takes `fields`, must also be known to core::vault_replies, since the
// tests compare the two.
std::vector<Tool> build() {
  std::vector<Tool> list{
      {"add_secret",
       "Create a new secret in the Lockmere vault. Secrets created via MCP are tagged as 'claude' origin \xE2\x80\x94 "
       "they are always AI-accessible and can be updated via MCP later. Human-created secrets cannot be created or "
       "overwritten here.",
       schema(add_params()),
       [](const Node& a, Limit limit) {
         return raw_call("add_secret", a, limit, add_params(), {"name", "fields", "kind", "notes"});
       }},
      {"get_secret",
       "Retrieve a specific secret from the Lockmere vault. Vault must be unlocked. Only AI-accessible secrets are "
       "available. Specify 'field' to get a single field value, or omit for all fields.",
       schema(get_params()),
       [](const Node& a, Limit limit) -> core::Result<std::string> {
         // Its two texts straight from the slots: no JSON object made of them.
         auto slots = read_slots(a, get_params());
         if (!slots) return std::unexpected(slots.error());
         // Both views borrow from `slots`, which lives until the exchange is over.
         return result_text(call_vault(limit, "get_secret", text_of((*slots)[0]), text_of((*slots)[1])));
       }},
      {"list_secrets",
       "List available secrets by name and type. Only returns AI-accessible secrets. Does not return values. Returns "
       "[{name: string, kind: string}].",
       no_params(),
       [](const Node&, Limit limit) -> core::Result<std::string> {
         return result_text(call_vault(limit, "list_secrets"));
       }},
      {"update_secret",
       "Update field values of an existing secret. Only works on secrets with 'claude' or 'shared' origin. "
       "Human-created secrets are protected and cannot be modified via MCP \xE2\x80\x94 this is intentional to "
       "prevent prompt injection attacks from corrupting your credentials.",
       schema(update_params()),
       [](const Node& a, Limit limit) {
         return raw_call("update_secret", a, limit, update_params(), {"name", "fields", "icon"});
       }},
      {"vault_status", "Check if the Lockmere vault is currently unlocked. Returns {locked: boolean}.", no_params(),
       [](const Node&, Limit limit) -> core::Result<std::string> {
         return result_text(call_vault(limit, "vault_status"));
       }},
  };
  return list;
}

}  // namespace

const std::vector<Tool>& tools() {
  // Never changed after the first call builds it, so references and the pointers from find_tool
  // stay valid while the program runs.
  static const std::vector<Tool> list = build();
  return list;
}

// Matches the exact name, case included, and gives null for an unknown one.
const Tool* find_tool(std::string_view name) {
  for (const auto& t : tools())
    if (t.name == name) return &t;
  return nullptr;
}

std::string result_text(const Outcome& outcome) {
  // With no vault listening, the agent reads "Error: Lockmere app is not running. Please open
  // Lockmere first."
  if (!outcome) return "Error: " + outcome.error();
  return core::json::pretty(*outcome);
}

}  // namespace lockmere_mcp
