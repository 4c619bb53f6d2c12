#pragma once
// What the knowledge commands share: the names they answer with.

#include "core/base/json.hpp"
#include "core/shell/command_answer.hpp"
#include "core/shell/commands.hpp"
#include "sidecar-kit/profile.hpp"

namespace thinkrel {

using core::json::OrderedJson;
using core::shell::answer;
using core::shell::Args;
using core::shell::CommandResult;
using sidecar_kit::Profile;

}  // namespace thinkrel
