/*
 * Checkpoints in a loop on a thread that sleeps until its interval ends, the log has grown enough
 * or the destructor stops it. The watcher callback and the loop share one Wake under its mutex,
 * which is free while a pass runs.
 */
#include "core/sqlite/checkpointer.hpp"

#include <string>

namespace core::sqlite {
namespace {

struct CheckpointResult {
  std::int64_t busy = 0;
  std::int64_t log_pages = 0;
};

Result<CheckpointResult> checkpoint(Database& db, const char* mode) {
  auto row = db.first_row(
      [](const Statement& stmt) -> Result<CheckpointResult> {
        Row row(stmt);
        CheckpointResult r{.busy = row.int64(), .log_pages = row.int64()};
        return row.finish(r);
      },
      std::string("PRAGMA wal_checkpoint(") + mode + ")");
  if (!row) return fail(std::string("checkpoint (") + mode + ")", std::move(row.error()));
  return row->value_or(CheckpointResult{});
}

}  // namespace

Checkpointer::Checkpointer(Database db, CheckpointOptions options)
    : db_(std::move(db)), options_(std::move(options)), thread_([this] { loop(); }) {}

Checkpointer::~Checkpointer() {
  {
    // Set under the mutex, so the loop cannot miss it between its check and its sleep.
    std::lock_guard lock(wake_->mutex);
    wake_->stopping = true;
  }
  wake_->wake.notify_one();
  thread_.join();
}

std::function<void(std::int64_t)> Checkpointer::log_watcher() const {
  // Holds its own share of the Wake and a copy of the step, never `this`.
  return [wake = wake_, step = options_.pass_pages](std::int64_t pages) {
    std::lock_guard lock(wake->mutex);
    if (pages < wake->log_pages) wake->passed_at = 0;  // the log started over
    wake->log_pages = pages;
    if (step > 0 && pages - wake->passed_at >= step) wake->wake.notify_one();
  };
}

void Checkpointer::loop() {
  Wake& w = *wake_;
  const auto step = options_.pass_pages;
  std::unique_lock lock(w.mutex);
  for (;;) {
    w.wake.wait_for(lock, options_.interval,
                    [&] { return w.stopping || (step > 0 && w.log_pages - w.passed_at >= step); });
    if (w.stopping) return;
    // Noted before the pass, so pages written during it count toward the next: with a step of 100
    // and a pass begun at 250, 350 wakes the loop.
    w.passed_at = w.log_pages;
    lock.unlock();
    if (options_.before_pass) options_.before_pass();
    auto done = pass();
    if (options_.after_pass) options_.after_pass();
    if (!done && options_.on_failure) options_.on_failure(done.error());
    lock.lock();
  }
}

Status Checkpointer::pass() {
  auto passive = checkpoint(db_, "PASSIVE");
  if (!passive) return std::unexpected(passive.error());
  // At the default limit, 16384 pages return here and 16385 go on to truncate.
  if (passive->log_pages <= options_.truncate_pages) return {};
  auto truncated = checkpoint(db_, "TRUNCATE");
  if (!truncated) return std::unexpected(truncated.error());
  return {};
}

}  // namespace core::sqlite
