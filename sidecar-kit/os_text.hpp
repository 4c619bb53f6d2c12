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

}  // namespace sidecar_kit
