/*
 * Carries out checked graphs, each on a thread of its own. start parses the YAML, creates a cancel
 * signal, registers the run and launches the thread, which walks the graph in execute_graph,
 * reports the end, leaves the registry and raises `finished`. Threads with that flag up are joined
 * at the next start, the others by the destructor.
 */
#include "canvas/blueprint/runner.hpp"

#include <algorithm>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "canvas/blueprint/agentic_step.hpp"
#include "canvas/blueprint/graph.hpp"
#include "canvas/blueprint/shell_step.hpp"

namespace tessaly::blueprint {

RunStatus execute_graph(const BlueprintGraph& graph, const RunEvents& events, const CancelSignal& cancel,
                        const RunTiming& timing) {
  std::unordered_map<std::string_view, const RecipeNode*> by_id;
  // The keys are views into the graph's own ids, so the graph must outlive the walk.
  for (const auto& node : graph.nodes) by_id.emplace(node.id, &node);
  std::unordered_set<std::string_view> failed;
  for (const auto& id : graph.topo_order) {
    if (cancel.given()) return RunStatus::cancelled;
    const RecipeNode& node = *by_id.at(id);
    const bool blocked =
        std::any_of(node.depends_on.begin(), node.depends_on.end(), [&](const auto& dep) { return failed.contains(dep); });
    if (blocked) {
      // A skipped step counts as failed for those after it: if a fails, b needing a is skipped,
      // and so is c needing only b.
      failed.insert(node.id);
      events.node_done(node.id, NodeOutcome::skipped);
      continue;
    }
    events.node_start(node);
    const bool ok = node.node_type == NodeType::agentic ? run_agentic_node(events, node, cancel, timing)
                                                        : run_shell_node(events, node, cancel, timing);
    if (!ok) failed.insert(node.id);
    events.node_done(node.id, ok ? NodeOutcome::success : NodeOutcome::failed);
  }
  return failed.empty() ? RunStatus::done : RunStatus::failed;
}

BlueprintRunner::~BlueprintRunner() {
  std::lock_guard lock(runs_mutex_);
  // All cancels are given before the first join, so the runs wind down together rather than one
  // after another.
  for (auto& run : runs_) run.cancel->give();
  for (auto& run : runs_) run.thread.join();
}

void BlueprintRunner::join_finished() {
  std::lock_guard lock(runs_mutex_);
  for (auto it = runs_.begin(); it != runs_.end();) {
    if (!it->finished->load()) {
      ++it;
      continue;
    }
    it->thread.join();
    it = runs_.erase(it);
  }
}

std::expected<void, std::string> BlueprintRunner::start(const std::string& run_id, std::string_view yaml) {
  auto graph = parse_graph(yaml);
  if (!graph) return std::unexpected(graph.error());
  auto cancel = CancelSignal::create();
  if (!cancel) return std::unexpected(cancel.error().message());
  join_finished();

  // Registered before the thread exists; otherwise a very short run could remove its entry before
  // it was inserted and leave it behind.
  state_.insert(run_id, *cancel);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  auto body = [this, run_id, graph = std::move(*graph), cancel = *cancel, finished] {
    const RunEvents events(events_, run_id);
    events.run_done(execute_graph(graph, events, *cancel, timing_));
    state_.remove(run_id);
    finished->store(true);
  };
  std::lock_guard lock(runs_mutex_);
  try {
    runs_.push_back({*cancel, finished, std::thread(std::move(body))});
  } catch (const std::system_error& e) {
    state_.remove(run_id);
    return std::unexpected(std::string("cannot start the run: ") + e.what());
  }
  return {};
}

}  // namespace tessaly::blueprint
