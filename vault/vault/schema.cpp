/*
 * Turns the vault's records into text and JSON and reads kinds, origins and payloads back. Writing
 * cannot report an error and falls back to a default text, while reading a kind or a payload
 * returns an error that quotes or names what was found. Kinds go through one table in both
 * directions; origins are matched by hand, and an unknown one reads as human.
 */
#include "vault/vault/schema.hpp"

#include <array>
#include <utility>

namespace lockmere {
namespace {

using core::json::Json;
using core::json::OrderedJson;

// Serves both directions and the list of accepted forms in kind_from_json, whose order is the
// order here. A kind left out of the table would be written as "Generic" and so read back as a
// different kind.
constexpr std::array<std::pair<SecretKind, std::string_view>, 6> kKinds{{
    {SecretKind::Password, "Password"},
    {SecretKind::ApiKey, "ApiKey"},
    {SecretKind::SshKey, "SshKey"},
    {SecretKind::Certificate, "Certificate"},
    {SecretKind::EnvFile, "EnvFile"},
    {SecretKind::Generic, "Generic"},
}};

// Tests for presence, not for the value: an expires_at holding 0 is written as 0, and only an
// empty optional becomes null.
template <class T>
OrderedJson or_null(const std::optional<T>& v) {
  return v ? OrderedJson(*v) : OrderedJson(nullptr);
}

// Names a value for the "invalid type" errors. Scalars carry their text, so 5 gives "number `5`"
// and true gives "boolean `true`"; containers are named without their contents.
std::string json_type_name(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean `" + v.dump() + "`";
    case Json::value_t::string: return "string " + v.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    // Signed, unsigned and floating-point numbers are separate types in the library and all end up
    // here.
    default: return "number `" + v.dump() + "`";
  }
}

}  // namespace

std::string_view to_text(SecretKind kind) {
  for (const auto& [k, text] : kKinds)
    if (k == kind) return text;
  return "Generic";
}

core::Result<SecretKind> kind_from_text(std::string_view text) {
  for (const auto& [k, name] : kKinds)
    if (name == text) return k;
  return core::fail("Unknown kind: " + std::string(text));
}

// A number such as 5 fails as an invalid type, while the string "Token" fails as an unknown
// variant followed by `Password`, `ApiKey` and the rest of the table.
core::Result<SecretKind> kind_from_json(const Json& value) {
  if (!value.is_string()) return core::fail("invalid type: " + json_type_name(value) + ", expected a secret kind");
  const auto& text = value.get_ref<const std::string&>();
  if (auto kind = kind_from_text(text)) return kind;
  std::string expected;
  for (const auto& [k, name] : kKinds) {
    if (!expected.empty()) expected += ", ";
    expected += "`" + std::string(name) + "`";
  }
  return core::fail("unknown variant `" + text + "`, expected one of " + expected);
}

std::string_view to_text(SecretOrigin origin) {
  switch (origin) {
    case SecretOrigin::claude: return "claude";
    case SecretOrigin::shared: return "shared";
    // Leaves the switch for the shared return below, which also answers for a value outside the
    // enum.
    case SecretOrigin::human: break;
  }
  return "human";
}

SecretOrigin origin_from_text(std::string_view text) {
  if (text == "claude") return SecretOrigin::claude;
  if (text == "shared") return SecretOrigin::shared;
  return SecretOrigin::human;
}

// OrderedJson keeps insertion order, so the order of these assignments is the key order readers
// see.
OrderedJson to_json(const SecretMetadata& m) {
  OrderedJson j;
  j["id"] = m.id;
  j["name"] = m.name;
  j["kind"] = to_text(m.kind);
  j["tags"] = m.tags;  // an empty list stays an array
  j["ai_accessible"] = m.ai_accessible;
  j["created_at"] = m.created_at;
  j["updated_at"] = m.updated_at;
  j["last_accessed"] = or_null(m.last_accessed);
  j["expires_at"] = or_null(m.expires_at);
  j["notes"] = m.notes;
  j["icon"] = or_null(m.icon);
  j["origin"] = to_text(m.origin);
  return j;
}

OrderedJson to_json(const Project& p) {
  OrderedJson j;
  j["id"] = p.id;
  j["name"] = p.name;
  j["path"] = or_null(p.path);
  j["color"] = p.color;
  j["created_at"] = p.created_at;
  return j;
}

OrderedJson to_json(const AuditEntry& e) {
  OrderedJson j;
  j["id"] = e.id;
  j["secret_id"] = or_null(e.secret_id);
  j["secret_name"] = e.secret_name;
  j["action"] = e.action;
  j["caller"] = e.caller;
  j["agent_id"] = or_null(e.agent_id);
  j["timestamp"] = e.timestamp;
  return j;
}

OrderedJson to_json(const SecretPayload& p) {
  // Made an object explicitly, so that a payload without fields is written as {} and not as null,
  // which payload_from_json would reject.
  OrderedJson fields = OrderedJson::object();
  for (const auto& [k, v] : p.fields) fields[k] = v;
  OrderedJson j;
  j["fields"] = std::move(fields);
  return j;
}

// Keys beside `fields` are ignored and an empty `fields` gives an empty payload. The first value
// that is not a string fails the whole payload; no partial one is returned.
core::Result<SecretPayload> payload_from_json(const Json& value) {
  if (!value.is_object()) return core::fail("invalid type: " + json_type_name(value) + ", expected struct SecretPayload");
  auto it = value.find("fields");
  if (it == value.end()) return core::fail("missing field `fields`");
  if (!it->is_object()) return core::fail("invalid type: " + json_type_name(*it) + ", expected a map");
  SecretPayload payload;
  for (const auto& [k, v] : it->items()) {
    if (!v.is_string()) return core::fail("invalid type: " + json_type_name(v) + ", expected a string");
    payload.fields.emplace(k, v.get<std::string>());
  }
  return payload;
}

}  // namespace lockmere
