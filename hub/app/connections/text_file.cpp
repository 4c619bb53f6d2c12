/*
 * Asks stat() whether the file exists before reading it, so that absence and failure stay apart.
 */
#include "hub/app/connections/text_file.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/base/files.hpp"

namespace pellmoor::connections {

core::Result<std::optional<std::string>> read_if_present(const fs::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    // ENOENT alone means absent; EACCES, for one, is reported as an error.
    if (errno == ENOENT) return std::nullopt;
    return core::fail(std::strerror(errno));
  }
  // A file removed since stat() fails here and is reported as an error, not as none.
  auto text = core::files::read_file(path);
  if (!text) return core::fail(text.error().root_message());
  return std::move(*text);
}

}  // namespace pellmoor::connections
