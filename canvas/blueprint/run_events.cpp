/*
 * Turns the progress of one run into JSON events and hands them to a shared emitter. The run id
 * given at construction goes into each event, so events of parallel runs can be told apart.
 * Nothing sent is remembered, so the order rests with the callers: execute_graph sends node_done
 * after a step, and the run's thread sends run_done last.
 */
#include "canvas/blueprint/run_events.hpp"

namespace tessaly::blueprint {
namespace {

using core::json::Json;

const char* text_of(NodeOutcome outcome) {
  switch (outcome) {
    case NodeOutcome::success:
      return "success";
    case NodeOutcome::failed:
      return "failed";
    case NodeOutcome::skipped:
      // With no default label, a compiler can warn when an enumerator lacks a case; until one is
      // added, the new value would read as "skipped".
      break;
  }
  return "skipped";
}

int exit_code_of(NodeOutcome outcome) {
  switch (outcome) {
    case NodeOutcome::success:
      return 0;
    case NodeOutcome::failed:
      return 1;
    case NodeOutcome::skipped:
      break;
  }
  return -1;
}

const char* text_of(RunStatus status) {
  switch (status) {
    case RunStatus::done:
      return "done";
    case RunStatus::failed:
      return "failed";
    case RunStatus::cancelled:
      break;
  }
  return "cancelled";
}

}  // namespace

void RunEvents::node_start(const RecipeNode& node) const {
  events_->emit("blueprint:node-start", {{"run_id", run_id_}, {"node_id", node.id}, {"name", node.name}});
}

void RunEvents::log(const std::string& node_id, std::string_view line) const {
  events_->emit("blueprint:node-log", {{"run_id", run_id_}, {"node_id", node_id}, {"chunk", line}});
}

void RunEvents::node_done(const std::string& node_id, NodeOutcome outcome) const {
  events_->emit("blueprint:node-done", {{"run_id", run_id_},
                                        {"node_id", node_id},
                                        {"status", text_of(outcome)},
                                        {"exit_code", exit_code_of(outcome)}});
}

void RunEvents::run_done(RunStatus status) const {
  events_->emit("blueprint:run-done", {{"run_id", run_id_}, {"status", text_of(status)}});
}

void RunEvents::agentic_goal(const std::string& node_id, const std::string& goal_id, const std::string& goal) const {
  // The run id and goal id appear twice, so `payload` can be handed on by itself without losing
  // either.
  events_->emit("blueprint:agentic-goal",
                {{"goal_id", goal_id},
                 {"node_id", node_id},
                 {"payload",
                  {{"blueprint_run_id", run_id_}, {"goal", goal}, {"goal_id", goal_id}, {"source", "BlueprintCard"}}},
                 {"run_id", run_id_}});
}

}  // namespace tessaly::blueprint
