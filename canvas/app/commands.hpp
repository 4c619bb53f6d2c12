#pragma once
// The canvas's command surface: every command the interface may call, with
// its arguments decoded by the shell's shared rules and its way of running
// (at once on the main thread, or as a task on the pool).

#include "canvas/app/canvas_context.hpp"
#include "canvas/hub_link/hub_link.hpp"
#include "core/base/error.hpp"
#include "core/shell/commands.hpp"

namespace tessaly::commands {

// The hub, Drovel and Gitea commands hold `hub_link`'s records, not the
// link itself, so they may be registered before the link is started.
core::Status register_commands(core::shell::CommandRegistry& registry, const CanvasContext& context,
                               const hub::HubLink& hub_link);

}  // namespace tessaly::commands
