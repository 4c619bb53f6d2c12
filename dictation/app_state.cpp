#include "dictation/app_state.hpp"

namespace murmelle {

std::shared_ptr<AppState> make_app_state(Settings loaded, std::unique_ptr<core::sqlite::Database> history) {
  auto state = std::make_shared<AppState>();
  state->personal_dictionary->value = loaded.personalDictionary;
  state->hallucination_filter_words->value = loaded.hallucinationFilterWords;
  state->settings->value = std::move(loaded);
  state->history_db->value = std::move(history);
  return state;
}

Settings snapshot_settings(const AppState& state) {
  std::lock_guard lock(state.settings->mutex);
  return state.settings->value;
}

}  // namespace murmelle
