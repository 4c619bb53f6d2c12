/*
 * Runs the interface's secret operations on the manager and reports the changes that succeed. A
 * changing command takes the lock once and keeps it through the change and its reports, so reports
 * are made in the order of the changes. A refusal returns before anything is counted or posted.
 */
#include "vault/app/secret_commands.hpp"

namespace lockmere::app {

CommandResult list_secrets(const VaultApp& app) {
  // The lock lasts for this statement only; the JSON is built after its release.
  auto secrets = app.vault->lock()->db().list_secrets();
  if (!secrets) return refused_db(secrets.error());
  return json_list(*secrets);
}

CommandResult get_secret_fields(const VaultApp& app, const std::string& name) {
  auto fields = app.vault->lock()->get_secret_fields(name, "ui");
  if (!fields) return refused(fields.error());
  return core::json::Json(*fields);
}

CommandResult add_secret(const VaultApp& app, NewSecret secret, const std::optional<std::string>& origin) {
  // Overwrites any origin already in the secret. An absent origin, "claude" and "Shared" all
  // become human, as the comparison is exact.
  secret.origin = origin == "shared" ? SecretOrigin::shared : SecretOrigin::human;
  // Copied now because the secret is moved into the manager below, and the event still needs its
  // name.
  const std::string name = secret.name;
  auto vault = app.vault->lock();
  auto added = vault->add_secret(std::move(secret));
  if (!added) return refused(added.error());
  app.reports->count(Change::added);
  recount(*vault, *app.reports);
  app.reports->post_event("lockmere.secret.added", {{"name", name}});
  return to_json(*added);
}

CommandResult update_secret(const VaultApp& app, const std::string& id, MetadataArgs change) {
  // Values are given by position, so their order must follow MetadataChange. The origin starts
  // empty and is set only when one was given, which leaves an absent one unchanged.
  MetadataChange wanted{std::move(change.ai_accessible), std::move(change.tags), std::move(change.notes),
                        std::move(change.icon), std::nullopt};
  // Asking for "claude" is the manager's to refuse.
  if (change.origin) wanted.origin = origin_from_text(*change.origin);
  auto vault = app.vault->lock();
  auto updated = vault->update_secret_metadata(id, std::move(wanted));
  if (!updated) return refused(updated.error());
  app.reports->count(Change::modified);
  app.reports->post_event("lockmere.secret.modified", {{"id", id}});
  return to_json(*updated);
}

CommandResult update_secret_fields(const VaultApp& app, const std::string& id, FieldMap fields) {
  auto vault = app.vault->lock();
  if (auto updated = vault->update_secret_fields(id, std::move(fields)); !updated) return refused(updated.error());
  app.reports->count(Change::modified);
  // The event carries the id alone; field names and values are not sent.
  app.reports->post_event("lockmere.secret.modified", {{"id", id}});
  return nullptr;
}

CommandResult rename_secret(const VaultApp& app, const std::string& id, std::string new_name) {
  auto vault = app.vault->lock();
  auto renamed = vault->rename_secret(id, std::move(new_name));
  if (!renamed) return refused(renamed.error());
  app.reports->count(Change::modified);
  return to_json(*renamed);
}

CommandResult delete_secret(const VaultApp& app, const std::string& id) {
  auto vault = app.vault->lock();
  if (auto deleted = vault->delete_secret(id); !deleted) return refused(deleted.error());
  app.reports->count(Change::removed);
  // Must come after the deletion and under the same lock, so that the recount works on the list
  // without this secret.
  recount(*vault, *app.reports);
  app.reports->post_event("lockmere.secret.removed", {{"id", id}});
  return nullptr;
}

}  // namespace lockmere::app
