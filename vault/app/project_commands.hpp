#pragma once
// Projects and the assignments of secrets to them: metadata only, so they
// work whether the vault is locked or not, and nothing is reported.

#include <optional>
#include <string>

#include "vault/app/command_support.hpp"
#include "vault/app/vault_app.hpp"

namespace lockmere::app {

CommandResult list_projects(const VaultApp& app);
CommandResult add_project(const VaultApp& app, std::string name, std::optional<std::string> path, std::string color);
CommandResult update_project(const VaultApp& app, const std::string& id, ProjectChange change);
CommandResult delete_project(const VaultApp& app, const std::string& id);
CommandResult assign_secret(const VaultApp& app, const std::string& secret_id, const std::string& project_id);
CommandResult unassign_secret(const VaultApp& app, const std::string& secret_id, const std::string& project_id);
CommandResult get_projects_for_secret(const VaultApp& app, const std::string& secret_id);
// No project: every secret; "__global__": those in no project.
CommandResult list_secrets_for_project(const VaultApp& app, const std::optional<std::string>& project_id);
// [secret id, project id] pairs.
CommandResult list_all_assignments(const VaultApp& app);

}  // namespace lockmere::app
