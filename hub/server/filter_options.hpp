#pragma once
// What GET /events/filter-options answers, kept in memory once read: each
// committed event adds its texts, and a commit by any connection but the
// store's writer (a delete by the retention purge or another program) makes
// the lists be read afresh. So a reader in a loop costs a lookup, not three
// walks of the indexes.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "core/base/error.hpp"
#include "core/base/json.hpp"
#include "core/sqlite/database.hpp"

namespace pellmoor::server {

// The session list is the first of them in order.
inline constexpr std::size_t kFilterSessionLimit = 200;

struct FilterLists {
  std::set<std::string> source_apps;
  std::set<std::string> session_ids;
  std::set<std::string> hook_event_types;

  // Empty texts are never listed. True when the lists changed.
  bool add(const std::string& source_app, const std::string& session_id, const std::string& hook_event_type);
  core::json::Json to_json() const;
};

class FilterOptions {
 public:
  using Read = std::function<core::Result<FilterLists>()>;

  // The lists as compact JSON, from memory, else from `read` (a snapshot of
  // the store), which are then kept unless events were deleted meanwhile.
  // The text is kept too until the lists change, so a reader in a loop
  // neither builds it again nor holds the writer up while it does.
  core::Result<std::string> get(const Read& read);
  // After the commit of an event.
  void add(const std::string& source_app, const std::string& session_id, const std::string& hook_event_type);
  // After events were deleted.
  void forget();

  // `db`, a connection of its own to the store, tells commits by other
  // connections apart. The store's change counter also moves for the
  // writer's own transactions and for checkpoints, which change no event's
  // text (the writer's rows come in through add): each is told by a call
  // of own_change_begins() before it and own_change_ended() after it, and a
  // change seen meanwhile is taken for theirs.
  void watch(core::sqlite::Database db);
  void own_change_begins();
  void own_change_ended();

 private:
  // The store's change counter as `watch_` sees it; none without a watch.
  std::optional<std::int64_t> data_version();
  void forget_locked();

  std::mutex mutex_;
  std::optional<FilterLists> lists_;
  std::optional<std::string> text_;  // lists_ as compact JSON, once asked for
  std::optional<core::sqlite::Database> watch_;
  std::optional<std::int64_t> writer_version_;  // the counter after the last own change
  int own_changes_ = 0;                         // own changes under way
  std::uint64_t generation_ = 0;                // one more at every forget
  int reading_ = 0;
  FilterLists added_while_reading_;
};

}  // namespace pellmoor::server
