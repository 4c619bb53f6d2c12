#pragma once
// Where the vault directory is: `vault_path` in ~/.lockmere-prefs.json,
// shared with the MCP stdio server; ~/.lockmere when none is usable.

#include <filesystem>

#include "core/base/error.hpp"

namespace lockmere {

// ~/.lockmere-prefs.json; "No home dir" without a home directory.
core::Result<std::filesystem::path> prefs_path();
// The preference as written, else the default; fails only with "No home dir".
core::Result<std::filesystem::path> read_vault_path();
// Replaces the file with {"vault_path": ...} alone, pretty-printed.
core::Status save_vault_path(const std::filesystem::path& dir);

}  // namespace lockmere
