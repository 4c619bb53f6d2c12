/*
 * Answers one agent request: the command name picks a handler, which checks its input and turns
 * the outcome into a single reply. Secrets not marked AI-accessible are left out of listings and
 * refused for reading and updating. The caller must hold the vault for the whole call, so that
 * nothing changes between a check and the action that relies on it.
 */
#include "vault/mcp/commands.hpp"

namespace lockmere::mcp {
namespace {

using core::json::Json;

Reply vault_failure(const VaultError& e) { return Reply::failure(e.display()); }
Reply database_failure(const core::Error& e) { return vault_failure(VaultError::database(e)); }

Reply list_secrets(const McpRequest& r, VaultManager& vault) {
  auto& db = vault.db();
  core::Result<std::vector<SecretMetadata>> listed = std::vector<SecretMetadata>{};
  if (!r.cwd) {
    listed = db.list_secrets();
  } else {
    // With a directory given, the list narrows to the matching project, or to the global one when
    // none matches.
    auto projects = db.list_projects();
    if (!projects) return database_failure(projects.error());
    auto chosen = project_for_cwd(*projects, *r.cwd);
    listed = db.list_secrets_filtered(chosen ? std::string_view(chosen->id) : kGlobalProject);
  }
  if (!listed) return database_failure(listed.error());

  Json entries = Json::array();
  for (const auto& s : *listed) {
    if (!s.ai_accessible) continue;
    Json e{{"kind", to_text(s.kind)}, {"name", s.name}, {"origin", to_text(s.origin)}};
    if (s.icon) e["icon"] = *s.icon;
    // A failed lookup only drops the "projects" key; the secret is still listed.
    if (auto projects = db.get_projects_for_secret(s.id)) {
      Json names = Json::array();
      for (const auto& p : *projects) names.push_back(p.name);
      e["projects"] = std::move(names);
    }
    entries.push_back(std::move(e));
  }
  return Reply::success(std::move(entries));
}

Reply get_secret(const McpRequest& r, VaultManager& vault) {
  if (!r.name) return Reply::failure("Missing name");
  if (!vault.is_unlocked()) return vault_failure(VaultError::locked());
  // Checked on the row, before any value is read or any read is recorded.
  std::optional<std::string> refusal;
  // The callback returns false to stop the read and leaves its reason in `refusal`, which is
  // tested before `fields` so that the agent gets the precise text.
  auto fields = vault.get_secret_fields(*r.name, "mcp", std::nullopt, [&](const SecretMetadata* row) {
    if (!row) refusal = "Secret '" + *r.name + "' not found";
    else if (!row->ai_accessible) refusal = "Secret '" + *r.name + "' is not AI-accessible";
    return !refusal;
  });
  if (refusal) return Reply::failure(*refusal);
  if (!fields) return vault_failure(fields.error());
  // Without `field` the reply holds the whole map; with it, just that one value.
  if (!r.field) return Reply::success(Json{{"fields", *fields}});
  auto it = fields->find(*r.field);
  if (it == fields->end()) return Reply::failure("Field '" + *r.field + "' not found");
  return Reply::success(Json{{"value", it->second}});
}

Reply add_secret(const McpRequest& r, VaultManager& vault) {
  if (!r.name) return Reply::failure("Missing name");
  if (!r.fields) return Reply::failure("Missing fields");
  if (!vault.is_unlocked()) return vault_failure(VaultError::locked());
  // An unknown kind is treated like a missing one: both become Generic.
  const SecretKind kind = kind_from_text(r.kind.value_or("Generic")).value_or(SecretKind::Generic);
  auto added = vault.mcp_add_secret(*r.name, kind, *r.fields, r.notes.value_or(""));
  if (!added) return vault_failure(added.error());
  return Reply::success(Json{{"id", added->id}, {"name", added->name}, {"origin", to_text(added->origin)}});
}

Reply update_secret(const McpRequest& r, VaultManager& vault) {
  if (!r.name) return Reply::failure("Missing name");
  if (!r.fields) return Reply::failure("Missing fields");
  if (!vault.is_unlocked()) return vault_failure(VaultError::locked());
  // Agents may change only what the user let them see; an unknown name is
  // left to the manager, which reports it.
  auto row = vault.db().get_secret_by_name(*r.name);
  if (!row) return database_failure(row.error());
  if (*row && !(*row)->ai_accessible) return Reply::failure("Secret '" + *r.name + "' is not AI-accessible");
  if (auto updated = vault.mcp_update_secret_fields(*r.name, *r.fields, r.icon); !updated)
    return vault_failure(updated.error());
  return Reply::success(Json{{"updated", *r.name}});
}

}  // namespace

std::optional<Project> project_for_cwd(const std::vector<Project>& projects, std::string_view cwd) {
  std::optional<Project> chosen;
  for (const auto& p : projects) {
    if (!p.path || !cwd.starts_with(*p.path)) continue;
    // For "/work/app/src", a project at "/work" (5 characters) gives way to one at "/work/app"
    // (9). The `>=` lets a later project win a tie.
    if (!chosen || p.path->size() >= chosen->path->size()) chosen = p;
  }
  return chosen;
}

// The status query is answered even while locked. Listing is checked for the lock here because its
// handler does not do so; the other handlers check it themselves, after their required keys.
Reply handle_request(const McpRequest& r, VaultManager& vault) {
  if (r.cmd == "vault_status") return Reply::success(Json{{"locked", !vault.is_unlocked()}});
  if (r.cmd == "list_secrets") {
    if (!vault.is_unlocked()) return vault_failure(VaultError::locked());
    return list_secrets(r, vault);
  }
  if (r.cmd == "get_secret") return get_secret(r, vault);
  if (r.cmd == "add_secret") return add_secret(r, vault);
  if (r.cmd == "update_secret") return update_secret(r, vault);
  return Reply::failure("Unknown command: " + r.cmd);
}

}  // namespace lockmere::mcp
