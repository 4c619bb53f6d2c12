#pragma once
// The blueprint card's commands:
//   blueprint_parse  {yaml}         the checked graph, or the check's text   at once
//   blueprint_run    {runId, yaml}  null, or the check's text                task
//   blueprint_status {runId}        whether the run id is registered         at once
//   blueprint_cancel {runId}        null; cancels a registered run           at once
//   blueprint_clear  {runId}        null; forgets the run id (it runs on)    at once

#include <memory>

#include "canvas/blueprint/runner.hpp"
#include "core/base/error.hpp"
#include "core/shell/commands.hpp"

namespace tessaly::blueprint {

core::Status register_blueprint_commands(core::shell::CommandRegistry& registry,
                                         std::shared_ptr<BlueprintRunner> runner);

}  // namespace tessaly::blueprint
