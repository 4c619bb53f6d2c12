#pragma once
// File errors as the kit's commands answer them: the system's own words and
// the error number, "No such file or directory (os error 2)".

#include <filesystem>
#include <string>

#include "core/base/error.hpp"

namespace sidecar_kit {

std::string os_error_text(int err);

// The whole file. Errors: os_error_text() of the open or read that failed
// (a directory fails at the read, "Is a directory (os error 21)"), with the
// system's words alone as their root_message().
core::Result<std::string> read_whole_file(const std::filesystem::path& path);

// A regular file of at most `max_bytes`, checked before anything is read:
// a directory fails as read_whole_file() says, anything else that is not a
// regular file (a pipe, a device) with "not a regular file", and a larger
// file with "larger than <N> MiB" (also one that grows past it while read).
core::Result<std::string> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace sidecar_kit
