#pragma once
// Whole-file reads and atomic writes. A written file never exists with a
// wider mode than asked for, and readers never see a half-written file.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <sys/types.h>

#include "core/base/error.hpp"

namespace core::files {

namespace fs = std::filesystem;

Result<std::string> read_file(const fs::path& path);

// The most that read_regular_file() takes from another program's
// configuration file: far above any real one, far below what a file planted
// to exhaust memory could hold.
inline constexpr std::size_t kConfigFileLimit = 8 * 1024 * 1024;

// The bytes of the regular file at `path`; none when nothing is there. The
// open never blocks, so a named pipe or a device planted at the name is
// answered at once ("Is a named pipe, not a regular file") instead of
// waiting for a writer that never comes; a file over `limit` bytes is
// refused. A symbolic link at `path` is followed: the callers read the
// user's own configuration files (shell rc, agent tools' settings, MCP
// client files), and a user who keeps them in a dotfiles repository links
// them there. Files whose links are nobody's choice (backups, temporary
// files, a store's own files) are never opened through an existing name:
// see write_atomic() and ensure_file().
Result<std::optional<std::string>> read_regular_file(const fs::path& path, std::size_t limit = kConfigFileLimit);

// Why read_regular_bytes() answered no bytes: the error number of a failed
// open, status or read (EISDIR for a directory); else something other than
// a regular file at the name, of type `mode`; else a file over the limit.
struct RegularFileRefusal {
  int err = 0;
  mode_t mode = 0;
  bool too_large = false;
};

// read_regular_file() with the reason for no bytes as a value (a missing
// file is ENOENT), for callers that word file errors by rules of their own.
std::expected<std::string, RegularFileRefusal> read_regular_bytes(const fs::path& path, std::size_t limit);

// Writes `content` to a temporary file beside `path`, created exclusively with
// `mode`, flushes it to disk, renames it over `path` and flushes the directory.
// A symbolic link at `path` is replaced, never written through, which is what
// a backup beside another program's file needs.
Status write_atomic(const fs::path& path, std::string_view content, mode_t mode);

// Like write_atomic(), but only under a name that does not exist yet: fails
// with EEXIST's text when anything is there.
Status create_new_file(const fs::path& path, std::string_view content, mode_t mode);

// Removes the temporary files that writes of `path` cut short by a crash left
// beside it, and answers their paths. Only for a path that nothing is writing
// at the time.
Result<std::vector<fs::path>> remove_stale_temps(const fs::path& path);

// A secret file: atomic, mode 0600 from its first byte.
inline Status write_secret_file(const fs::path& path, std::string_view content) {
  return write_atomic(path, content, 0600);
}

// Creates the directory and missing parents, each 0755 whatever the umask
// (under umask 000 a plain mkdir would let anyone plant files there); an
// existing one is fine and left as it is.
Status create_dirs(const fs::path& path);

// A directory only its owner may enter (0700 whatever the umask), for data
// that holds keys and tokens. Missing parents are created 0755; an existing
// directory is left as it is.
Status create_private_dir(const fs::path& path);

// Lets the process hold as many descriptors as the system allows it (the
// soft limit raised to the hard one): a server with many clients needs one
// per connection, and the usual soft limit of 1024 is far below what a
// session of agents and their streams can open. Best effort.
void raise_descriptor_limit();

// Creates `path` empty with `mode` if it does not exist yet (for files that a
// library opens by name, such as a database, so they never start out wider).
// A symbolic link at `path` is refused ("... is a symbolic link"): the
// library would follow it and write its data wherever it points.
Status ensure_file(const fs::path& path, mode_t mode);

}  // namespace core::files
