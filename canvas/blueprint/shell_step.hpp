#pragma once
// A shell step: `$SHELL -c <run>` (else /bin/sh) as a child in a process
// group of its own, its standard output and error streamed as log lines.
//
// The step ends with the first of: the shell exits, the time limit passes,
// the run is cancelled. A time limit or a cancel kills the whole group.
// Once the shell has exited, what it left running may hold the output open
// for `output_wait` at most: then those leftovers are killed with the group
// and the step moves on, so `sleep 100 &` never holds a run. A child that
// let go of the output (redirected it) is left alone.

#include <string>

#include "canvas/blueprint/cancel_signal.hpp"
#include "canvas/blueprint/recipe.hpp"
#include "canvas/blueprint/run_events.hpp"
#include "canvas/blueprint/run_timing.hpp"

namespace tessaly::blueprint {

// True when the shell exited with status 0.
bool run_shell_node(const RunEvents& events, const RecipeNode& node, const CancelSignal& cancel,
                    const RunTiming& timing);

}  // namespace tessaly::blueprint
