#include "core/sqlite/writer.hpp"

#include <algorithm>
#include <exception>
#include <vector>

namespace core::sqlite {
namespace {

// A job that throws is answered with that, and the writer carries on.
Status run_guarded(WriteJob& job, Database& db) {
  try {
    return job.run(db);
  } catch (const std::exception& e) {
    return fail(std::string("store write threw: ") + e.what());
  } catch (...) {
    return fail("store write threw");
  }
}

void finish_guarded(WriteJob& job, Status outcome) {
  try {
    job.finish(std::move(outcome));
  } catch (...) {  // a caller's answer that throws loses only that answer
  }
}

// Runs the job in a savepoint: undone alone when it fails.
Status run_in_savepoint(WriteJob& job, Database& db) {
  if (auto begun = db.run_cached("SAVEPOINT job"); !begun) return fail("begin a store write", std::move(begun.error()));
  Status ran = run_guarded(job, db);
  if (!ran && db.in_transaction()) (void)db.run_cached("ROLLBACK TO job");
  if (db.in_transaction()) {
    if (auto released = db.run_cached("RELEASE job"); !released && ran)
      ran = fail("end a store write", std::move(released.error()));
  }
  return ran;
}

}  // namespace

Writer::Writer(Database db, WriterOptions options) : shared_(std::make_shared<Shared>(std::move(db), std::move(options))) {
  // Watching the log replaces SQLite's automatic checkpoints, so only when asked.
  Shared& shared = *shared_;
  if (shared.options.restart_log_pages > 0 || shared.options.on_log) {
    shared.db.on_log_commit([&shared](int pages) {
      shared.log_pages = pages;
      if (shared.options.on_log) shared.options.on_log(pages);
    });
  }
  thread_ = std::thread([shared = shared_] { loop(*shared); });
}

Writer::~Writer() { close(); }

void Writer::close() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
  }
  shared_->wake.notify_one();
  if (!thread_.joinable()) return;
  // A thread that is committing cannot wait for the writer's, which waits
  // for it: the writer's thread finishes the queue on its own.
  if (std::this_thread::get_id() == thread_.get_id() || shared_->committer.load() == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void Writer::submit(std::unique_ptr<WriteJob> job) {
  // Kept here: the last owner may let go of the writer in the job's finish.
  const std::shared_ptr<Shared> shared = shared_;
  bool closed = false;
  {
    std::lock_guard lock(shared->mutex);
    if (shared->stopping) {
      closed = true;
    } else if (!shared->options.commit_inline || shared->committing || !shared->queue.empty()) {
      shared->queue.push_back(std::move(job));
      if (!shared->committing) shared->wake.notify_one();
      return;
    } else {
      shared->committing = true;
      shared->committer = std::this_thread::get_id();
    }
  }
  if (closed) return finish_guarded(*job, fail("the store is closed"));
  commit_inline(*shared, std::move(job));
}

void Writer::commit_inline(Shared& shared, std::unique_ptr<WriteJob> job) {
  Queue group;
  group.push_back(std::move(job));
  // Then what queued meanwhile, as one more group: waking the writer's
  // thread for it cost more than committing it. Anything later is the
  // writer's, so a caller never turns into the writer under steady load.
  for (bool first = true;; first = false) {
    if (!commit_group(shared, group, false)) {
      // Another connection holds the lock: the writer's thread waits for it.
      std::lock_guard lock(shared.mutex);
      for (std::size_t i = group.size(); i-- > 0;) shared.queue.push_front(std::move(group[i]));
      break;
    }
    group.clear();
    if (!first) break;
    std::lock_guard lock(shared.mutex);
    if (shared.stopping) break;
    take_group(shared, group);
    if (group.empty()) break;
  }
  end_commit(shared);
}

void Writer::take_group(Shared& shared, Queue& group) {
  const std::size_t n = std::min(shared.queue.size(), std::max<std::size_t>(shared.options.max_group, 1));
  for (std::size_t i = 0; i < n; ++i) {
    group.push_back(std::move(shared.queue.front()));
    shared.queue.pop_front();
  }
}

void Writer::loop(Shared& shared) {
  for (;;) {
    Queue group;
    {
      std::unique_lock lock(shared.mutex);
      shared.wake.wait(lock, [&] { return !shared.committing && (shared.stopping || !shared.queue.empty()); });
      if (shared.queue.empty()) return;  // stopping, with everything committed
      take_group(shared, group);
      shared.committing = true;
      shared.committer = std::this_thread::get_id();
    }
    commit_group(shared, group, true);
    end_commit(shared);
  }
}

void Writer::end_commit(Shared& shared) {
  const auto restart_at = shared.options.restart_log_pages;
  if (restart_at > 0 && shared.log_pages > restart_at) restart_log(shared);
  std::lock_guard lock(shared.mutex);
  shared.committing = false;
  shared.committer = std::thread::id();
  if (!shared.queue.empty() || shared.stopping) shared.wake.notify_one();
}

void Writer::restart_log(Shared& shared) {
  const auto& options = shared.options;
  if (options.before_transaction) options.before_transaction();
  // A passive checkpoint never waits: when the checkpointer holds the log,
  // this is tried again after the next group; a failure is the
  // checkpointer's to report, which meets it too.
  auto busy = shared.db.first_row_cached(only_int64, "PRAGMA wal_checkpoint(PASSIVE)");
  if (options.after_transaction) options.after_transaction(true);
  if (busy && *busy == 0) shared.log_pages = 0;
}

bool Writer::commit_group(Shared& shared, Queue& group, bool may_wait) {
  Database& db = shared.db;
  const auto& options = shared.options;
  if (options.before_transaction) options.before_transaction();
  if (!may_wait) (void)db.set_busy_timeout(std::chrono::milliseconds::zero());
  auto begun = db.run_cached("BEGIN IMMEDIATE");
  if (!may_wait) (void)db.set_busy_timeout(options.busy_timeout);
  if (!begun) {
    if (options.after_transaction) options.after_transaction(false);
    if (!may_wait) return false;
    const Error error("begin the store's transaction", std::move(begun.error()));
    for (auto& job : group) finish_guarded(*job, std::unexpected(error));
    return true;
  }
  std::vector<Status> outcomes;
  outcomes.reserve(group.size());
  std::optional<Error> lost;  // set when SQLite rolled the whole transaction back
  // A change alone needs no savepoint: the transaction is its own, and is
  // undone whole when the change fails.
  const bool alone = group.size() == 1;
  for (auto& job : group) {
    outcomes.push_back(alone ? run_guarded(*job, db) : run_in_savepoint(*job, db));
    if (!db.in_transaction()) {
      lost = outcomes.back() ? Error("the store's transaction ended early") : outcomes.back().error();
      break;
    }
  }
  if (alone && !outcomes.back() && !lost) {
    lost = outcomes.back().error();
    (void)db.run_cached("ROLLBACK");
  }
  if (!lost) {
    if (auto committed = db.run_cached("COMMIT"); !committed) {
      lost = Error("commit the store's transaction", std::move(committed.error()));
      if (db.in_transaction()) (void)db.run_cached("ROLLBACK");
    }
  }
  if (options.after_transaction) options.after_transaction(!lost);

  const std::size_t ran = outcomes.size();
  for (std::size_t i = 0; i < ran; ++i) {
    if (lost && outcomes[i]) outcomes[i] = std::unexpected(*lost);
    finish_guarded(*group[i], std::move(outcomes[i]));
  }
  if (ran < group.size()) {
    std::lock_guard lock(shared.mutex);
    for (std::size_t i = group.size(); i-- > ran;) shared.queue.push_front(std::move(group[i]));
  }
  return true;
}

}  // namespace core::sqlite
