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

// Whether an existing folder may take the vault. Refused with a text naming
// the fault: a folder that another user owns or may write to (whoever can
// write there can plant a link at one of the vault's names at any time), and
// one where one of those names already is a symbolic link (the database, its
// journal or the vault file would be written wherever it points). A folder
// that does not exist yet is fine: the vault makes it, owner only.
core::Status check_vault_folder(const std::filesystem::path& dir);

}  // namespace lockmere
