#include "vault/lib/location.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/base/paths.hpp"

namespace lockmere {
namespace {

// Every name the vault creates in its folder: the vault file, the metadata
// database with SQLite's side files, and the two sockets.
constexpr const char* kVaultFileNames[] = {"vault.ks",         "metadata.db",     "metadata.db-journal",
                                           "metadata.db-wal",  "metadata.db-shm", "mcp.sock",
                                           "canvas.sock"};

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
  // Read by the vault's start and by every lockmere-mcp: a pipe planted
  // here must not hold them up.
  auto text = core::files::read_regular_file(home / ".lockmere-prefs.json");
  if (!text || !*text) return std::nullopt;
  auto prefs = core::json::try_parse(**text);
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

core::Status check_vault_folder(const std::filesystem::path& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return {};  // made anew, or refused by the move with its own text
  const std::string shown = dir.string();
  if (st.st_uid != ::geteuid())
    return core::fail(shown + " belongs to another user; the vault needs a folder of your own");
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return core::fail(shown + " is writable by other users; the vault needs a folder only you can write to");
  for (const char* name : kVaultFileNames) {
    const std::filesystem::path file = dir / name;
    if (::lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      return core::fail(file.string() + " is a symbolic link; the vault keeps only its own files there");
  }
  return {};
}

}  // namespace lockmere
