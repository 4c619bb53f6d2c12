#pragma once
// The terminal panes' commands: create_pane, write_pane, resize_pane,
// close_pane, get_pane_buffer and get_shell, all run as tasks on threads
// that no other command shares.

#include <memory>

#include "canvas/pty/app_state.hpp"
#include "core/base/error.hpp"
#include "core/shell/commands.hpp"

namespace tessaly::pty {

core::Status register_pane_commands(core::shell::CommandRegistry& registry, std::shared_ptr<const AppState> state);

}  // namespace tessaly::pty
