#pragma once
// The hub's event store, gwk_events.db. Every write goes through one writer,
// which commits whatever is queued in one transaction and answers each
// caller after the commit that holds its change (on its own thread; a lone
// write to an idle writer on the caller's, sparing it two hand-offs); reads run on read-only
// connections of their own and never wait for the writer; checkpoints run on
// a third connection, outside every request. Other programs (the retention
// purge, the desktop's queries) read the same file, so its table and column
// names are a fixed interface.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/clock.hpp"
#include "core/base/error.hpp"
#include "core/base/json.hpp"
#include "core/sqlite/checkpointer.hpp"
#include "core/sqlite/database.hpp"
#include "core/sqlite/reader_pool.hpp"
#include "core/sqlite/writer.hpp"
#include "hub/server/filter_options.hpp"
#include "hub/server/models.hpp"

namespace pellmoor::server {

struct GiteaConfig {
  std::string url;
  std::string token;
  std::string org;
};

// An events row as stored: the record, its payload left null, and the
// payload's stored JSON text, so that large payloads are sent on as text
// without being parsed.
struct StoredEvent {
  HookEvent event;
  std::string payload;
};

struct IdRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
};

// A row handed back after an insert, as stored: its id is set when
// `inserted` holds it.
struct InsertedRow {
  StoredEvent stored;
  core::Status inserted;
};

struct EventStoreOptions {
  // How long the writer waits for another program's write lock.
  std::chrono::milliseconds busy_timeout{5000};
  // Passes as the log grows by 8 MiB, and the writer starts it over past 32 MiB.
  core::sqlite::CheckpointOptions checkpoints{.pass_pages = 2048};
  std::int64_t restart_log_pages = 8192;
  std::size_t max_group = 1024;
};

// Called after the commit, on the thread that made it: the writer's, or the
// caller's own, inside the call, when the writer was idle. It must be short
// and must not wait for the store (the synchronous writes fail at once there).
template <class T>
using Done = std::function<void(core::Result<T>)>;

class EventStore {
 public:
  // Opens or creates `data_dir`/gwk_events.db (mode 0600), its schema and migration.
  // `clock` gives "now" and must outlive the store. Closing the store
  // commits every write queued before.
  // Commits every write queued before the rest goes.
  ~EventStore() { close(); }
  EventStore(const EventStore&) = delete;
  EventStore& operator=(const EventStore&) = delete;

  static core::Result<std::shared_ptr<EventStore>> open(const std::filesystem::path& data_dir,
                                                        const core::Clock& clock = core::SystemClock::instance(),
                                                        EventStoreOptions options = {});

  // Commits every write queued and ends the writer's thread, whose answers
  // may hold (and post into) the I/O of the requests they answer: so the
  // I/O's owner closes the store before the I/O ends. Later writes fail
  // with "the store is closed"; reads go on.
  void close() {
    if (writer_) writer_->close();
  }

  // Returns the new row's id; an absent timestamp is stored as now.
  core::Result<std::int64_t> insert(const HookEvent& event);
  // The same without waiting: `done` gets the id after the commit.
  void insert(HookEvent event, Done<std::int64_t> done);
  // The rows commit in one transaction. A row the store refuses is left out
  // alone: `done` gets the rows back in order, each with its id or its error.
  // Their payloads are written out here, on the caller's thread.
  void insert_all(std::vector<HookEvent> events, Done<std::vector<InsertedRow>> done);
  // Deletes every event; ids keep counting upwards.
  core::Status clear();
  // After another connection deleted events: the filter options are read
  // again. (A change it made while this store was writing looks like the
  // store's own.)
  void deleted_elsewhere();
  // Calls `each` with the `limit` newest events (only those of `source_app`,
  // when given), newest first, until it returns false. A negative limit means
  // all. The walk holds one read connection and sees one snapshot.
  core::Status each_recent(const std::optional<std::string>& source_app, std::int64_t limit,
                           const std::function<bool(StoredEvent&&)>& each);
  // How many events that walk would visit if `each` never stopped it.
  core::Result<std::int64_t> count_recent(const std::optional<std::string>& source_app, std::int64_t limit);
  // The ids of the `count` newest events with ids up to `last`; none when
  // there are none.
  core::Result<std::optional<IdRange>> recent_ids(std::int64_t count, std::int64_t last);
  // The events of `range` in id order, as many as `max_count` allows and
  // (by their payloads) `max_bytes`, though always one when there is one.
  core::Result<std::vector<StoredEvent>> events_in(IdRange range, std::size_t max_count, std::size_t max_bytes);
  // {"hook_event_types":[...],"session_ids":[...],"source_apps":[...]}, empty texts left out.
  core::Result<std::string> get_filter_options();
  // One update per id, in order, in one transaction: the first failure ends it and undoes the others.
  core::Status update_agent_tags(const std::vector<std::int64_t>& event_ids, std::string_view agent_id,
                                 std::string_view agent_type);

  // Inserts the task (both times from `updated_at`) or merges it into its row.
  core::Status upsert_drovel_task(const DrovelTask& task);
  void upsert_drovel_task(DrovelTask task, Done<void> done);
  core::Result<std::optional<DrovelTask>> get_drovel_task(std::string_view task_id);
  // Newest update first; all tasks when `status` is absent.
  core::Result<std::vector<DrovelTask>> get_drovel_tasks(const std::optional<std::string>& status);

  // Inserts the worker or replaces every column of its row.
  core::Status upsert_worker(const DrovelWorker& worker);
  core::Result<std::optional<DrovelWorker>> get_worker(std::string_view vm_id);
  // Most recently seen first; with `max_age_ms`, only those seen at or after now minus it.
  core::Result<std::vector<DrovelWorker>> get_workers(std::optional<std::int64_t> max_age_ms);

  core::Status register_agent(std::string_view app, std::string_view host, std::string_view ports,
                              std::string_view cert_pem);

  core::Result<std::optional<std::string>> get_drovel_config();
  core::Status set_drovel_config(std::string_view url);
  core::Result<std::optional<GiteaConfig>> get_gitea_config();
  core::Status set_gitea_config(std::string_view url, std::string_view token, std::string_view org);

 private:
  EventStore(core::sqlite::StoreOptions readers, const core::Clock& clock) : readers_(std::move(readers)), clock_(clock) {}

  // First, so it is let go of last: the write connection, closing after the
  // others, copies the log back and removes it.
  std::unique_ptr<core::sqlite::Writer> writer_;
  core::sqlite::ReaderPool readers_;
  // Shared with the writes still queued, which may finish after the store.
  std::shared_ptr<FilterOptions> filters_ = std::make_shared<FilterOptions>();
  std::unique_ptr<core::sqlite::Checkpointer> checkpointer_;
  const core::Clock& clock_;
};

}  // namespace pellmoor::server
