#include "vault/lib/location.hpp"

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/base/paths.hpp"

namespace lockmere {
namespace {

core::Result<std::filesystem::path> home() {
  auto dir = core::paths::home_dir();
  if (!dir) return core::fail("No home dir");
  return *dir;
}

}  // namespace

core::Result<std::filesystem::path> prefs_path() {
  auto dir = home();
  if (!dir) return dir;
  return *dir / ".lockmere-prefs.json";
}

std::optional<std::string> preferred_vault_dir(const std::filesystem::path& home) {
  auto text = core::files::read_file(home / ".lockmere-prefs.json");
  if (!text) return std::nullopt;
  auto prefs = core::json::try_parse(*text);
  if (!prefs || !prefs->is_object()) return std::nullopt;
  return core::json::string_member(*prefs, "vault_path");
}

core::Result<std::filesystem::path> read_vault_path() {
  auto dir = home();
  if (!dir) return dir;
  // Every problem with the file falls back to the default, silently.
  if (auto preferred = preferred_vault_dir(*dir)) return std::filesystem::path(*preferred);
  return *dir / ".lockmere";
}

core::Status save_vault_path(const std::filesystem::path& dir) {
  auto path = prefs_path();
  if (!path) return std::unexpected(path.error());
  core::json::Json prefs;
  prefs["vault_path"] = dir.string();  // compact/pretty replace invalid UTF-8
  return core::files::write_atomic(*path, core::json::pretty(prefs), 0644);
}

}  // namespace lockmere
