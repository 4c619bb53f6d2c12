#pragma once
// An agentic step announces its goal and waits. Nothing tells the runner
// that a goal was reached, so the wait ends only at a cancel or after its
// last pause, and the step fails either way.

#include "canvas/blueprint/cancel_signal.hpp"
#include "canvas/blueprint/recipe.hpp"
#include "canvas/blueprint/run_events.hpp"
#include "canvas/blueprint/run_timing.hpp"

namespace tessaly::blueprint {

bool run_agentic_node(const RunEvents& events, const RecipeNode& node, const CancelSignal& cancel,
                      const RunTiming& timing);

}  // namespace tessaly::blueprint
