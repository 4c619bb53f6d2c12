#include "vault/app/lifecycle_commands.hpp"

#include <sys/stat.h>

#include "core/base/paths.hpp"
#include "core/base/utf8.hpp"
#include "vault/lib/location.hpp"

namespace lockmere::app {
namespace {

namespace fs = std::filesystem;

// The folder as the user meant it. A relative path would land wherever the
// program happens to run, and lockmere-mcp would look elsewhere.
std::expected<fs::path, std::string> vault_folder(const std::string& path) {
  auto folder = core::paths::expand_home(path);
  if (!folder) return std::unexpected("No home dir");
  if (!folder->is_absolute())
    return std::unexpected("The vault location must be an absolute path, not \"" + path + "\"");
  return std::move(*folder);
}

}  // namespace

CommandResult is_vault_initialized(const VaultApp& app) { return app.vault->lock()->is_initialized(); }

CommandResult unlock_vault(const VaultApp& app, const std::string& password) {
  auto vault = app.vault->lock();
  if (auto opened = vault->unlock(password); !opened) return refused(opened.error());
  auto secrets = vault->db().list_secrets();
  if (secrets) app.reports->record_gauges(*secrets);
  app.reports->set_unlocked(true);
  app.reports->post_event("lockmere.vault.unlocked", {{"secret_count", secrets ? secrets->size() : 0}});
  return nullptr;
}

CommandResult lock_vault(const VaultApp& app) {
  auto vault = app.vault->lock();
  vault->lock();
  app.reports->set_unlocked(false);
  app.reports->post_event("lockmere.vault.locked", core::json::Json::object());
  return nullptr;
}

CommandResult vault_status(const VaultApp& app) { return !app.vault->lock()->is_unlocked(); }

CommandResult get_vault_path(const VaultApp& app) { return core::utf8_lossy(app.vault->lock()->dir().string()); }

CommandResult set_vault_location(const VaultApp& app, const std::string& path) {
  auto dir = vault_folder(path);
  if (!dir) return std::unexpected(dir.error());
  if (auto usable = check_vault_folder(*dir); !usable) return std::unexpected(usable.error().message());
  auto vault = app.vault->lock();
  if (auto moved = vault->reopen(*dir); !moved) return refused(moved.error());
  if (auto saved = save_vault_path(*dir); !saved) return std::unexpected(saved.error().root_message());
  // Under the manager's lock, so two moves leave the sockets where the saved location points.
  app.sockets->serve_in(*dir);
  return nullptr;
}

// Read as set_vault_location reads it, so a folder the page typed as "~/..." is
// found where moving there would put the vault; a path it would refuse holds none.
CommandResult check_vault_at(const std::string& path) {
  auto dir = vault_folder(path);
  struct stat st{};
  return dir && ::stat((*dir / "vault.ks").c_str(), &st) == 0;
}

}  // namespace lockmere::app
