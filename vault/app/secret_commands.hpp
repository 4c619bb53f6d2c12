#pragma once
// Listing, reading, creating, editing, renaming and deleting secrets from the
// interface. Changes are counted, and all but a rename are posted to the hub.

#include <optional>
#include <string>

#include "vault/app/command_support.hpp"
#include "vault/app/vault_app.hpp"

namespace lockmere::app {

// What update_secret may change; absent ones stay. The origin is the
// interface's text: "claude", "shared", anything else human.
struct MetadataArgs {
  std::optional<bool> ai_accessible;
  std::optional<std::vector<std::string>> tags;
  std::optional<std::string> notes;
  std::optional<std::string> icon;
  std::optional<std::string> origin;
};

CommandResult list_secrets(const VaultApp& app);
CommandResult get_secret_fields(const VaultApp& app, const std::string& name);
// Only an origin of exactly "shared" is kept; the interface never creates an agent's secret.
CommandResult add_secret(const VaultApp& app, NewSecret secret, const std::optional<std::string>& origin);
CommandResult update_secret(const VaultApp& app, const std::string& id, MetadataArgs change);
CommandResult update_secret_fields(const VaultApp& app, const std::string& id, FieldMap fields);
CommandResult rename_secret(const VaultApp& app, const std::string& id, std::string new_name);
CommandResult delete_secret(const VaultApp& app, const std::string& id);

}  // namespace lockmere::app
