#pragma once
// Where the vault directory is: `vault_path` in ~/.lockmere-prefs.json,
// shared with the MCP stdio server; ~/.lockmere when none is usable.

#include <filesystem>
#include <optional>
#include <string>

#include "core/base/error.hpp"

namespace lockmere {

// `vault_path` of <home>/.lockmere-prefs.json as written; none when the file
// is missing, unreadable, not a JSON object or has no text there.
std::optional<std::string> preferred_vault_dir(const std::filesystem::path& home);
// ~/.lockmere-prefs.json; "No home dir" without a home directory.
core::Result<std::filesystem::path> prefs_path();
// The preference as written, else the default; fails only with "No home dir".
core::Result<std::filesystem::path> read_vault_path();
// Replaces the file with {"vault_path": ...} alone, pretty-printed.
core::Status save_vault_path(const std::filesystem::path& dir);

}  // namespace lockmere
