#pragma once
// The hub's telemetry variables for tools that read them from the
// environment (Goose, and Gemini CLI besides its settings): a marked block
// of exports in the login shell's start-up file for every new shell, and
// the same variables in the login session for programs started from the
// desktop. Goose and Gemini CLI share the block: enabling either writes it,
// disabling either removes it.

#include "core/base/error.hpp"
#include "core/os/login_env/login_environment.hpp"
#include "core/shell/commands.hpp"
#include "hub/app/connections/tool_files.hpp"
#include "hub/app/hub_state.hpp"

namespace pellmoor::connections {

// The block is written first; only then is the session told, and its
// failures are not reported (a session without a service manager only
// misses the variables). No session: the file alone.
core::Status set_shell_env_vars(const HubLink& hub, core::os::LoginEnvironment* session);
core::Status remove_shell_env_vars(core::os::LoginEnvironment* session);

core::shell::CommandResult configure_goose(const HubState& state);
core::shell::CommandResult unconfigure_goose(const HubState& state);

}  // namespace pellmoor::connections
