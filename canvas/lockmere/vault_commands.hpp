#pragma once
// What the canvas's vault card asks of the vault. Each command opens its own
// connection to canvas.sock and answers a value for the page or the text it
// shows. Secret values never reach the page: the one value fetched is for
// the clipboard alone.

#include <expected>
#include <string>
#include <string_view>

#include "canvas/lockmere/vault_socket.hpp"
#include "core/base/json.hpp"

namespace tessaly::lockmere {

using Outcome = std::expected<core::json::OrderedJson, std::string>;

// {running, locked, secret_count}. Never fails: a vault that cannot be
// asked is not running, locked, with no secrets.
core::json::OrderedJson lockmere_status(const VaultSocket& socket);
// Every secret as {id, name, kind, ai_accessible, tags, origin, notes}, in
// the vault's order. A secret lacking one of them (or with one of the wrong
// type) fails the whole list with the reader's message.
Outcome lockmere_list_secrets(const VaultSocket& socket);
// {fields: [...]}, in the vault's order.
Outcome lockmere_get_field_names(const VaultSocket& socket, const std::string& name);
// The text of one field of a secret: "No value returned" when the reply has none.
std::expected<std::string, std::string> lockmere_field_value(const VaultSocket& socket, const std::string& name,
                                                             const std::string& field);
// Null on success.
Outcome lockmere_unlock(const VaultSocket& socket, const std::string& password);
Outcome lockmere_lock(const VaultSocket& socket);

// A text with every value an agent may hold taken out by the vault. With
// `more_follows`, the vault leaves out the end that may begin a value and
// says how long it is (`held`, at most the text's length).
struct RedactedText {
  std::string text;
  std::size_t held = 0;
};
std::expected<RedactedText, std::string> lockmere_redact_text(const VaultSocket& socket, std::string_view text,
                                                              bool more_follows);

}  // namespace tessaly::lockmere
