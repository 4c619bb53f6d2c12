#pragma once
// The text of another program's file (Codex CLI's TOML, the login shell's
// start-up file) read so that a file which is there but does not read is
// never taken for a missing one and written over.

#include <optional>
#include <string>

#include "core/base/error.hpp"
#include "hub/app/connections/tool_files.hpp"

namespace pellmoor::connections {

// The file's bytes; none when no file is there; the operating system's
// words when one is there but cannot be read.
core::Result<std::optional<std::string>> read_if_present(const fs::path& path);

}  // namespace pellmoor::connections
