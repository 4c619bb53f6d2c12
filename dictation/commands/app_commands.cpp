/*
 * Answers questions about the application itself: its activity flags, permissions, platform and
 * version. The answers are built on the spot on the main thread. Only the flags handler captures
 * the shared state, which keeps that state alive as long as the command entry; the other handlers
 * capture nothing.
 */
#include "dictation/commands/app_commands.hpp"

#include "dictation/injection.hpp"

namespace murmelle {
namespace {

using core::shell::Args;
using core::shell::CommandResult;

// The flags may come from slightly different moments: each is read on its own.
core::json::OrderedJson recording_state(const AppState& state) {
  core::json::OrderedJson answer;
  answer["is_recording"] = state.is_recording->load();
  answer["is_processing"] = state.is_processing->load();
  answer["is_speaking"] = state.is_speaking->load();
  return answer;
}

}  // namespace

std::vector<core::shell::CommandEntry> app_commands(std::shared_ptr<AppState> state) {
  using core::shell::RunOn;
  return {
      {"get_recording_state", RunOn::main_thread,
       [state](const Args&) -> CommandResult { return recording_state(*state); }},
      {"get_permissions_status", RunOn::main_thread,
       [](const Args&) -> CommandResult {
         core::json::OrderedJson answer;
         // Of the three entries only accessibility is asked for at call time; the other two are
         // fixed answers.
         answer["microphone"] = true;
         answer["accessibility"] = injection::check_accessibility_permission();
         answer["injectionSupported"] = true;
         return answer;
       }},
      {"get_platform", RunOn::main_thread, [](const Args&) -> CommandResult { return "linux"; }},
      {"get_app_version", RunOn::main_thread, [](const Args&) -> CommandResult { return "1.0.0"; }},
  };
}

}  // namespace murmelle
