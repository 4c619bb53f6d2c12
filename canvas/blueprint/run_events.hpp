#pragma once
// What one run tells the interface, all to every window:
//   blueprint:node-start   {run_id, node_id, name}
//   blueprint:node-log     {run_id, node_id, chunk}      one line, no line end
//   blueprint:node-done    {run_id, node_id, status, exit_code}
//   blueprint:run-done     {run_id, status}
//   blueprint:agentic-goal {goal_id, node_id, payload, run_id}
// exit_code is fixed by the status (0 success, 1 failed, -1 skipped), never
// the child's own exit status.

#include <memory>
#include <string>
#include <string_view>

#include "canvas/blueprint/recipe.hpp"
#include "core/shell/events.hpp"

namespace tessaly::blueprint {

enum class NodeOutcome { success, failed, skipped };
enum class RunStatus { done, failed, cancelled };

class RunEvents {
 public:
  RunEvents(std::shared_ptr<core::shell::EventEmitter> events, std::string run_id)
      : events_(std::move(events)), run_id_(std::move(run_id)) {}

  const std::string& run_id() const { return run_id_; }
  void node_start(const RecipeNode& node) const;
  void log(const std::string& node_id, std::string_view line) const;
  void node_done(const std::string& node_id, NodeOutcome outcome) const;
  void run_done(RunStatus status) const;
  void agentic_goal(const std::string& node_id, const std::string& goal_id, const std::string& goal) const;

 private:
  std::shared_ptr<core::shell::EventEmitter> events_;
  std::string run_id_;
};

}  // namespace tessaly::blueprint
