#pragma once
// Runs blueprints: each run checked, registered under the interface's run
// id, and carried out step by step in `topo_order`, one step at a time.
// A failed step fails the steps that depend on it, directly or through
// other skipped steps, and every other step still runs.
//
// Each run has a thread of its own rather than a task of the command pool:
// a run waits on children and timers for minutes, and the pool has one
// thread per core for commands, which a few runs would otherwise stall.

#include <atomic>
#include <expected>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "canvas/blueprint/cancel_signal.hpp"
#include "canvas/blueprint/recipe.hpp"
#include "canvas/blueprint/run_events.hpp"
#include "canvas/blueprint/run_registry.hpp"
#include "canvas/blueprint/run_timing.hpp"
#include "core/shell/events.hpp"

namespace tessaly::blueprint {

// A cancel seen before a step stops the run there (the step and those after
// it report nothing); a cancel during the last step only fails that step.
RunStatus execute_graph(const BlueprintGraph& graph, const RunEvents& events, const CancelSignal& cancel,
                        const RunTiming& timing);

class BlueprintRunner {
 public:
  explicit BlueprintRunner(std::shared_ptr<core::shell::EventEmitter> events, RunTiming timing = {})
      : events_(std::move(events)), timing_(timing) {}
  // Cancels every run still going, cleared ones included, and waits for
  // them: their children are killed and reaped, their last events sent.
  ~BlueprintRunner();
  BlueprintRunner(const BlueprintRunner&) = delete;
  BlueprintRunner& operator=(const BlueprintRunner&) = delete;

  // Checks `yaml`, registers the run and starts it without waiting for it;
  // the check's error text when it fails, and then nothing is registered.
  // The run ends with blueprint:run-done and then leaves the registry.
  std::expected<void, std::string> start(const std::string& run_id, std::string_view yaml);

  BlueprintState& state() { return state_; }

 private:
  struct Run {
    std::shared_ptr<CancelSignal> cancel;
    std::shared_ptr<std::atomic<bool>> finished;
    std::thread thread;
  };
  // Joins the runs that have ended, so threads do not pile up.
  void join_finished();

  std::shared_ptr<core::shell::EventEmitter> events_;
  RunTiming timing_;
  BlueprintState state_;
  std::mutex runs_mutex_;
  std::list<Run> runs_;
};

}  // namespace tessaly::blueprint
