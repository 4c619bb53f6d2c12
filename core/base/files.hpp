#pragma once
// Whole-file reads and atomic writes. A written file never exists with a
// wider mode than asked for, and readers never see a half-written file.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>
#include <sys/types.h>

#include "core/base/error.hpp"

namespace core::files {

namespace fs = std::filesystem;

Result<std::string> read_file(const fs::path& path);

// Writes `content` to a temporary file beside `path`, created exclusively with
// `mode`, flushes it to disk, renames it over `path` and flushes the directory.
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

// Creates the directory (and missing parents); an existing one is fine.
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
Status ensure_file(const fs::path& path, mode_t mode);

}  // namespace core::files
