#pragma once
// What Neurovel's commands share: the shell's names, and a step's outcome
// as a command's answer (core::shell::answer, called by its full name: the
// library builds as one unit of several files).

#include "core/base/error.hpp"
#include "core/base/json.hpp"
#include "core/shell/command_answer.hpp"
#include "core/shell/commands.hpp"

namespace neurovel {

using core::json::OrderedJson;
using core::shell::Args;
using core::shell::CommandResult;

}  // namespace neurovel
