#pragma once
// Checkpoints of a WAL store, on a connection and a thread of their own, so
// that copying the log back into the database (and its fsync) never runs
// inside a writer's commit. The writer's connection turns automatic
// checkpoints off (`PRAGMA wal_autocheckpoint=0`) and leaves them to this.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/base/error.hpp"
#include "core/sqlite/database.hpp"

namespace core::sqlite {

struct CheckpointOptions {
  // How often a passive checkpoint copies what the log holds; it waits for
  // nobody, so a reader still on old pages only delays their turn.
  std::chrono::milliseconds interval{1000};
  // A log of more pages than this after a passive pass is copied back and
  // truncated to nothing, waiting (up to the busy time-out) for readers
  // and the writer, so the log cannot grow without end.
  std::int64_t truncate_pages = 16384;
  // Told each failed pass; the next pass tries again.
  std::function<void(const Error&)> on_failure;
  // Called on the checkpointer's thread before each pass and after it.
  std::function<void()> before_pass;
  std::function<void()> after_pass;
  // A log that grew by this many pages since the last pass (as told through
  // `log_watcher`) starts the next pass at once, so that passes under steady
  // writes stay short. 0: passes only at the interval.
  std::int64_t pass_pages = 0;
};

class Checkpointer {
 public:
  Checkpointer(Database db, CheckpointOptions options);
  // Ends the thread after the pass in progress.
  ~Checkpointer();
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

  // For the writer's commits (WriterOptions::on_log): tells the pages the
  // log holds. Safe to call from any thread, also after the checkpointer
  // is gone.
  std::function<void(std::int64_t log_pages)> log_watcher() const;

 private:
  struct Wake {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::int64_t log_pages = 0;  // as last told
    std::int64_t passed_at = 0;  // the log's pages when the latest pass began
  };

  void loop();
  Status pass();

  Database db_;
  CheckpointOptions options_;
  std::shared_ptr<Wake> wake_ = std::make_shared<Wake>();
  std::thread thread_;
};

}  // namespace core::sqlite
