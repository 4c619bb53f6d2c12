/*
 * Publishes a step's goal under a fresh id, then waits in a series of pauses, each of which a
 * cancel can cut short.
 */
#include "canvas/blueprint/agentic_step.hpp"

#include <poll.h>

#include <algorithm>
#include <chrono>

#include "core/crypto/random.hpp"

namespace tessaly::blueprint {
namespace {

using Clock = std::chrono::steady_clock;

// Every this many pauses the step says it is still waiting.
constexpr int kPausesPerLine = 15;

// True when the cancel came first.
bool cancelled_within(const CancelSignal& cancel, std::chrono::milliseconds pause) {
  // Rounding up keeps a last fraction of a millisecond from becoming a zero timeout that spins.
  // The cap fits poll's int, and a longer pause takes further turns. Poll's result is not needed,
  // since every turn checks the flag and the clock again.
  const auto until = Clock::now() + pause;
  while (!cancel.given()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{cancel.fd(), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
  }
  return true;
}

}  // namespace

bool run_agentic_node(const RunEvents& events, const RecipeNode& node, const CancelSignal& cancel,
                      const RunTiming& timing) {
  if (!node.goal) {
    events.log(node.id, "(no goal specified)");
    return false;
  }
  auto goal_id = core::crypto::uuid_v4();
  if (!goal_id) {
    events.log(node.id, "[error] cannot make a goal id: " + goal_id.error().message());
    return false;
  }
  events.log(node.id, "Submitting goal: " + *node.goal);
  events.agentic_goal(node.id, *goal_id, *node.goal);
  for (int i = 0; i < timing.agentic_pauses; ++i) {
    if (cancelled_within(cancel, timing.agentic_pause)) {
      events.log(node.id, "[cancelled]");
      return false;
    }
    // The count goes up by two seconds a pause: with i = 15 the line says 30s.
    if (i % kPausesPerLine == 0)
      events.log(node.id, "Waiting for goal completion\u2026 (" + std::to_string(i * 2) + "s)");
  }
  events.log(node.id, "[agentic node timed out]");
  return false;
}

}  // namespace tessaly::blueprint
