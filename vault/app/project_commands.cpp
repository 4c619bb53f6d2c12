/*
 * Turns project and assignment requests into calls on the vault manager and the results into JSON.
 * Adding and updating go through the manager itself and word their failures with refused; the
 * other commands go straight to its database and use refused_db. The manager's lock is a temporary
 * in each command, held no longer than the statement that makes the call.
 */
#include "vault/app/project_commands.hpp"

namespace lockmere::app {
namespace {

// For commands with nothing to return: success is answered as null.
CommandResult done(const core::Status& status) {
  if (!status) return refused_db(status.error());
  return nullptr;
}

// An empty vector is a success, not a refusal.
template <class T>
CommandResult listed(const core::Result<std::vector<T>>& records) {
  if (!records) return refused_db(records.error());
  return json_list(*records);
}

}  // namespace

CommandResult list_projects(const VaultApp& app) { return listed(app.vault->lock()->db().list_projects()); }

CommandResult add_project(const VaultApp& app, std::string name, std::optional<std::string> path, std::string color) {
  // The lock ends with this statement; the result is a separate value, turned into JSON
  // afterwards.
  auto added = app.vault->lock()->add_project(std::move(name), std::move(path), std::move(color));
  if (!added) return refused(added.error());
  return to_json(*added);
}

CommandResult update_project(const VaultApp& app, const std::string& id, ProjectChange change) {
  auto updated = app.vault->lock()->update_project(id, std::move(change));
  if (!updated) return refused(updated.error());
  return to_json(*updated);
}

CommandResult delete_project(const VaultApp& app, const std::string& id) {
  return done(app.vault->lock()->db().delete_project(id));
}

CommandResult assign_secret(const VaultApp& app, const std::string& secret_id, const std::string& project_id) {
  return done(app.vault->lock()->db().assign_secret_to_project(secret_id, project_id));
}

CommandResult unassign_secret(const VaultApp& app, const std::string& secret_id, const std::string& project_id) {
  return done(app.vault->lock()->db().unassign_secret_from_project(secret_id, project_id));
}

CommandResult get_projects_for_secret(const VaultApp& app, const std::string& secret_id) {
  return listed(app.vault->lock()->db().get_projects_for_secret(secret_id));
}

// The filter is passed on as it came, absent or "__global__" included; the database call decides
// what each means.
CommandResult list_secrets_for_project(const VaultApp& app, const std::optional<std::string>& project_id) {
  return listed(app.vault->lock()->db().list_secrets_filtered(project_id));
}

CommandResult list_all_assignments(const VaultApp& app) {
  auto pairs = app.vault->lock()->db().list_all_assignments();
  if (!pairs) return refused_db(pairs.error());
  auto list = core::json::Json::array();
  // Each pair becomes a two-element array, so a secret s1 in projects p1 and p2 gives
  // [["s1","p1"],["s1","p2"]]. With no assignments the answer is an empty array rather than null.
  for (const auto& [secret, project] : *pairs) list.push_back({secret, project});
  return list;
}

}  // namespace lockmere::app
