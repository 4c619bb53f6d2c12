/*
 * Lists, downloads, deletes and chooses the local speech models. The downloader does the work on
 * the files, while choosing a model only changes the settings, in memory first and then in the
 * store. The download is a task, so the main thread is not held up by it; the other commands run
 * there directly.
 */
#include "dictation/commands/models_commands.hpp"

#include "core/shell/command_answer.hpp"
#include "dictation/settings.hpp"
#include "dictation/speech/model_catalog.hpp"
#include "dictation/speech/model_download.hpp"

namespace murmelle {
namespace {

using core::shell::Args;
using core::shell::CommandResult;
using core::shell::RunOn;
namespace downloader = models::downloader;

// Only the file is checked, not the catalogue: a model placed in the
// folder by hand may be chosen too.
CommandResult select_model(AppState& state, const std::string& name) {
  // Checked before anything is written, so a refused name leaves the earlier choice in force. For
  // a name "abc" without a file the answer is "Model 'abc' is not downloaded".
  if (!downloader::model_path(name)) return std::unexpected("Model '" + name + "' is not downloaded");
  {
    // Covers the assignment only; the lock is released before the settings are stored.
    std::lock_guard lock(state.settings->mutex);
    state.settings->value.whisperModel = name;
  }
  // A failure here is reported, but the new choice stays in memory.
  return core::shell::answer(store_settings(state));
}

}  // namespace

std::vector<core::shell::CommandEntry> models_commands(std::shared_ptr<AppState> state) {
  return {
      {"list_whisper_models", RunOn::main_thread,
       [](const Args&) -> CommandResult { return downloader::list_models(); }},
      {"download_whisper_model", RunOn::task,
       [state](const Args& args) -> CommandResult {
         auto name = args.required<std::string>("modelName");
         if (!name) return std::unexpected(name.error());
         return core::shell::answer(downloader::download_model(*state->events, *name));
       }},
      {"delete_whisper_model", RunOn::main_thread,
       [](const Args& args) -> CommandResult {
         auto name = args.required<std::string>("modelName");
         if (!name) return std::unexpected(name.error());
         return core::shell::answer(downloader::delete_model(*name));
       }},
      {"select_whisper_model", RunOn::main_thread,
       [state](const Args& args) -> CommandResult {
         auto name = args.required<std::string>("modelName");
         if (!name) return std::unexpected(name.error());
         return select_model(*state, *name);
       }},
  };
}

}  // namespace murmelle
