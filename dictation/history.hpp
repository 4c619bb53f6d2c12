#pragma once
// The transcription history: every non-empty final transcript in history.db
// (table `history`, newest 200 kept), listed newest first, searched and
// cleared. Each operation holds the connection's lock for its whole run.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/base/clock.hpp"
#include "core/base/error.hpp"
#include "dictation/app_state.hpp"

namespace murmelle {

struct HistoryEntry {
  std::string id;  // a random UUID v4
  std::string text;
  std::int64_t timestamp = 0;  // milliseconds since the epoch
  std::string mode;            // the dictationMode in force
  bool operator==(const HistoryEntry&) const = default;
};

inline constexpr std::int64_t kHistoryKept = 200;

using HistoryDb = Locked<std::unique_ptr<core::sqlite::Database>>;

// {"id", "text", "timestamp", "mode"} in that order.
nlohmann::ordered_json history_entry_json(const HistoryEntry& entry);

// history.db in `dir`, made with the directory and its parents when
// missing, in WAL mode with a busy time-out of 5 s and the table and index
// created when absent. Logs "History DB opened at "<file>"".
core::Result<std::unique_ptr<core::sqlite::Database>> open_history_db(const std::filesystem::path& dir);

// Inserts a new entry stamped by `clock` and cuts the table back to the
// newest 200, in one transaction: both land or neither does. The id and the
// time are taken under the lock, so entries go in the order of their times.
core::Status add_history_entry(HistoryDb& db, std::string_view text, std::string_view mode,
                               const core::Clock& clock = core::SystemClock::instance());

// The newest `limit` entries, newest first; empty on any failure.
std::vector<HistoryEntry> history_entries(HistoryDb& db, std::uint32_t limit);

// At most 50 entries whose text is LIKE "%query%" (so "%" and "_" in the
// query match any run and any one character; ASCII letters in any case),
// newest first; empty on any failure.
std::vector<HistoryEntry> search_history_entries(HistoryDb& db, std::string_view query);

// Deletes every entry.
core::Status clear_history(HistoryDb& db);

}  // namespace murmelle
