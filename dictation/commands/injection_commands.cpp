/*
 * Lets the page put text into another window and deal with the accessibility permission that goes
 * with it. The handlers work through the injection functions alone and capture no state.
 */
#include "dictation/commands/injection_commands.hpp"

#include <string>

#include "core/shell/command_answer.hpp"
#include "dictation/injection.hpp"

namespace murmelle {
namespace {

using core::shell::Args;
using core::shell::CommandResult;
using core::shell::RunOn;

// Serves both the request and the open command: requesting the permission means opening the
// settings. The null answer does not tell whether it was granted;
// check_accessibility_permission_cmd does.
CommandResult open_settings_pane(const Args&) {
  injection::open_accessibility_settings();
  return nullptr;
}

}  // namespace

std::vector<core::shell::CommandEntry> injection_commands(std::shared_ptr<AppState>) {
  return {
      {"inject_text", RunOn::main_thread,
       [](const Args& args) -> CommandResult {
         auto text = args.required<std::string>("text");
         if (!text) return std::unexpected(text.error());
         return core::shell::answer(injection::inject(*text));
       }},
      {"check_accessibility_permission_cmd", RunOn::main_thread,
       [](const Args&) -> CommandResult { return injection::check_accessibility_permission(); }},
      {"request_accessibility_permission", RunOn::main_thread, open_settings_pane},
      {"open_accessibility_settings", RunOn::main_thread, open_settings_pane},
  };
}

}  // namespace murmelle
