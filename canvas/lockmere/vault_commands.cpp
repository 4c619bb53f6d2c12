/*
 * Builds one request object per vault command, sends it, and turns the reply into a value for the
 * page or an error text. Every command goes through `ask`, which separates a failed exchange, a
 * refusal by the vault and a usable `data` node. Lists and field names are then read by record
 * schemas, while single values are picked out and checked by kind. No state is kept between calls
 * apart from the schemas, which are built once.
 */
#include "canvas/lockmere/vault_commands.hpp"

#include <vector>

#include "core/base/json_reader.hpp"

namespace tessaly::lockmere {
namespace {

using core::json::Json;
using core::json::member;
using core::json::Node;
using core::json::OrderedJson;

// One entry of the vault's list, read from a reply through `schema` and written for the page by
// `to_json`. A new member has to be added in both, or it is either not read or not shown.
struct SecretMeta {
  std::string id;
  std::string name;
  std::string kind;
  bool ai_accessible = false;
  std::vector<std::string> tags;
  std::string origin;
  std::string notes;

  static const core::json::RecordSchema<SecretMeta>& schema() {
    using core::json::field;
    // Built on the first call and shared afterwards; the language makes that first initialization
    // safe when two client threads arrive together.
    static const core::json::RecordSchema<SecretMeta> s{
        "SecretMeta",
        {field("id", &SecretMeta::id), field("name", &SecretMeta::name), field("kind", &SecretMeta::kind),
         field("ai_accessible", &SecretMeta::ai_accessible),
         field("tags", &SecretMeta::tags, [](const Node& n) { return core::json::read_texts(n); }),
         field("origin", &SecretMeta::origin), field("notes", &SecretMeta::notes)}};
    return s;
  }

  // OrderedJson keeps the keys in the order written here.
  OrderedJson to_json() const {
    return {{"id", id},     {"name", name},     {"kind", kind},  {"ai_accessible", ai_accessible},
            {"tags", tags}, {"origin", origin}, {"notes", notes}};
  }
};

struct FieldNames {
  std::vector<std::string> fields;

  static const core::json::RecordSchema<FieldNames>& schema() {
    static const core::json::RecordSchema<FieldNames> s{
        "FieldNames",
        {core::json::field("fields", &FieldNames::fields, [](const Node& n) { return core::json::read_texts(n); })}};
    return s;
  }
};

// `data` of a successful reply, or the command's error text: the reply's
// `error` when it is a text, else `fallback`.
// A reply without `data` reads as null.
std::expected<Node, std::string> ask(const VaultSocket& socket, const Json& request, std::string_view fallback) {
  // A failed exchange keeps its own text; `fallback` is for replies that arrived but were refused.
  auto reply = send_request(socket, request);
  if (!reply) return std::unexpected(std::move(reply.error()));
  const Node* ok = member(*reply, "ok");
  // Success needs a boolean true. A missing `ok`, or a number such as 1, counts as a refusal.
  if (!ok || ok->kind != Node::Kind::boolean || !ok->boolean) {
    const Node* error = member(*reply, "error");
    // {"ok": false, "error": "x"} gives "x", while an `error` of 5 gives `fallback`.
    if (error && error->kind == Node::Kind::string) return std::unexpected(error->text);
    return std::unexpected(std::string(fallback));
  }
  const Node* data = member(*reply, "data");
  // Returned as a copy, because `data` points into `reply`, which ends with this function.
  return data ? *data : Node();
}

// For commands where success is the whole answer: whatever `data` holds is dropped and becomes
// JSON null, and an error passes through.
Outcome nothing(const std::expected<Node, std::string>& data) {
  if (!data) return std::unexpected(data.error());
  return nullptr;
}

}  // namespace

OrderedJson lockmere_status(const VaultSocket& socket) {
  // Starts as the answer for a vault that cannot be asked; each later step overwrites one key when
  // the reply supports it.
  OrderedJson status = {{"running", false}, {"locked", true}, {"secret_count", 0}};
  auto data = ask(socket, {{"cmd", "vault_status"}}, "");
  if (!data) return status;
  status["running"] = true;
  // Without a boolean here the vault still shows as locked.
  if (const Node* locked = member(*data, "locked"); locked && locked->kind == Node::Kind::boolean)
    status["locked"] = locked->boolean;
  // A count of -3, 2.5 or "7" is not an unsigned number and leaves 0 in place.
  if (const Node* count = member(*data, "secret_count"))
    if (Json n = core::json::to_json(*count); n.is_number_unsigned()) status["secret_count"] = n;
  return status;
}

Outcome lockmere_list_secrets(const VaultSocket& socket) {
  auto data = ask(socket, {{"cmd", "list_all_secrets"}}, "Failed");
  if (!data) return std::unexpected(std::move(data.error()));
  auto items = core::json::sequence_items(*data);
  if (!items) return std::unexpected(items.error().message());
  auto secrets = OrderedJson::array();
  for (std::size_t i = 0; i < items->size(); ++i) {
    auto secret = SecretMeta::schema().read((*items)[i]);
    // The zero-based position leads the message, so a fault in the third secret reads "2: ...".
    if (!secret) return std::unexpected(std::to_string(i) + ": " + secret.error().message());
    secrets.push_back(secret->to_json());
  }
  return secrets;
}

Outcome lockmere_get_field_names(const VaultSocket& socket, const std::string& name) {
  // Without `field`, this command is asked for the names; lockmere_field_value sends the same
  // command with `field` for a value.
  auto data = ask(socket, {{"cmd", "get_secret_fields"}, {"name", name}}, "Failed");
  if (!data) return std::unexpected(std::move(data.error()));
  auto names = FieldNames::schema().read(*data);
  if (!names) return std::unexpected(names.error().message());
  return OrderedJson{{"fields", names->fields}};
}

std::expected<std::string, std::string> lockmere_field_value(const VaultSocket& socket, const std::string& name,
                                                             const std::string& field) {
  auto data = ask(socket, {{"cmd", "get_secret_fields"}, {"name", name}, {"field", field}}, "Failed");
  if (!data) return std::unexpected(std::move(data.error()));
  const Node* value = member(*data, "value");
  // The kind is checked, not the length, so an empty text is returned as a value.
  if (!value || value->kind != Node::Kind::string) return std::unexpected(std::string("No value returned"));
  return value->text;
}

Outcome lockmere_unlock(const VaultSocket& socket, const std::string& password) {
  // The vault's own error text, when it sends one, replaces "Unlock failed".
  return nothing(ask(socket, {{"cmd", "unlock_vault"}, {"password", password}}, "Unlock failed"));
}

Outcome lockmere_lock(const VaultSocket& socket) {
  return nothing(ask(socket, {{"cmd", "lock_vault"}}, "Lock failed"));
}

std::expected<RedactedText, std::string> lockmere_redact_text(const VaultSocket& socket, std::string_view text,
                                                              bool more_follows) {
  Json request{{"cmd", "redact_text"}, {"text", std::string(text)}};
  // `more` is left out of the request rather than sent as false.
  if (more_follows) request["more"] = true;
  auto data = ask(socket, request, "Redaction failed");
  if (!data) return std::unexpected(std::move(data.error()));
  const Node* redacted = member(*data, "text");
  if (!redacted || redacted->kind != Node::Kind::string) return std::unexpected(std::string("No text returned"));
  RedactedText out{redacted->text, 0};
  if (const Node* held = member(*data, "held")) {
    const Json n = core::json::to_json(*held);
    // Checked at 64 bits before the conversion to size_t. For a text of 12 bytes, 12 is accepted
    // and 13 refused, so a caller can count `held` back from the end without passing the start. A
    // reply without `held` leaves 0.
    if (!n.is_number_unsigned() || n.get<std::uint64_t>() > text.size())
      return std::unexpected(std::string("Invalid held length"));
    out.held = n.get<std::size_t>();
  }
  return out;
}

}  // namespace tessaly::lockmere
