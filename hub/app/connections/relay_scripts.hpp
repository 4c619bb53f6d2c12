#pragma once
// The relay that Claude Code runs for each hooked event: a bash wrapper and
// the Python 3 program beside it, which posts the hook's JSON to the events
// API. Both live in ~/.claude/hooks/ and are rewritten on every configure.

#include <filesystem>

#include "core/base/error.hpp"

namespace pellmoor::connections {

// Writes pellmoor_relay.py and then pellmoor_relay.sh (executable) into
// `hooks_dir`, creating it; errors are the operating system's text.
core::Status install_relay_scripts(const std::filesystem::path& hooks_dir);

// Deletes both scripts; one already gone is what was asked for.
void remove_relay_scripts(const std::filesystem::path& hooks_dir);

}  // namespace pellmoor::connections
