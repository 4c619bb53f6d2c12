#include "dictation/commands/settings_commands.hpp"

#include "core/base/log.hpp"
#include "dictation/settings.hpp"

namespace murmelle {
namespace {

using core::shell::Args;
using core::shell::CommandResult;
using core::shell::RunOn;

// The two list copies first, then the record, one lock at a time; then the
// record goes to the store. A change that could not be stored stays in
// force until the application quits, and the page is told so.
CommandResult replace_settings(AppState& state, Settings settings) {
  {
    std::lock_guard lock(state.personal_dictionary->mutex);
    state.personal_dictionary->value = settings.personalDictionary;
  }
  {
    std::lock_guard lock(state.hallucination_filter_words->mutex);
    state.hallucination_filter_words->value = settings.hallucinationFilterWords;
  }
  {
    std::lock_guard lock(state.settings->mutex);
    state.settings->value = std::move(settings);
  }
  if (auto stored = store_settings(state); !stored) {
    static const core::log::Logger log("murmelle_lib::commands::settings_commands");
    log.error("Failed to store settings: {}", stored.error().message());
    return std::unexpected(stored.error().message());
  }
  return nullptr;
}

}  // namespace

std::vector<core::shell::CommandEntry> settings_commands(std::shared_ptr<AppState> state) {
  return {
      {"get_settings", RunOn::main_thread,
       [state](const Args&) -> CommandResult { return settings_json(snapshot_settings(*state)); }},
      {"update_settings", RunOn::main_thread,
       [state](const Args& args) -> CommandResult {
         auto settings = args.required_record<Settings>("settings");
         if (!settings) return std::unexpected(settings.error());
         return replace_settings(*state, std::move(*settings));
       }},
  };
}

}  // namespace murmelle
