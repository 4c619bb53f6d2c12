/*
 * Offers the stored transcripts to the page: the newest ones, a search, and the clearing of them
 * all. A missing argument is refused before the database is touched. The two reads answer an empty
 * array when the database is closed or a query fails, while clearing passes its error on.
 */
#include "dictation/commands/history_commands.hpp"

#include "core/shell/command_answer.hpp"
#include "dictation/history.hpp"

namespace murmelle {
namespace {

using core::shell::Args;
using core::shell::CommandResult;
using core::shell::RunOn;

// Starts from an explicit array, so that no entries give [] and not null; the order of `entries`
// is kept.
core::json::OrderedJson entries_json(const std::vector<HistoryEntry>& entries) {
  auto out = core::json::OrderedJson::array();
  for (const auto& entry : entries) out.push_back(history_entry_json(entry));
  return out;
}

}  // namespace

std::vector<core::shell::CommandEntry> history_commands(std::shared_ptr<AppState> state) {
  return {
      {"get_transcription_history", RunOn::main_thread,
       [state](const Args& args) -> CommandResult {
         auto limit = args.required<std::uint32_t>("limit");
         if (!limit) return std::unexpected(limit.error());
         return entries_json(history_entries(*state->history_db, *limit));
       }},
      {"search_history", RunOn::main_thread,
       [state](const Args& args) -> CommandResult {
         auto query = args.required<std::string>("query");
         if (!query) return std::unexpected(query.error());
         return entries_json(search_history_entries(*state->history_db, *query));
       }},
      {"clear_transcription_history", RunOn::main_thread,
       [state](const Args&) -> CommandResult { return core::shell::answer(clear_history(*state->history_db)); }},
  };
}

}  // namespace murmelle
