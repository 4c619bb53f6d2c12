#pragma once
// The one writer of a store: a thread of its own that owns the write
// connection and commits whatever has been queued since its last commit in
// one transaction. Callers are told the outcome only after the commit that
// holds their change, so nobody is answered for a row a crash could lose,
// and nobody waits on a lock for another request's commit.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include "core/base/error.hpp"
#include "core/sqlite/database.hpp"

namespace core::sqlite {

// One caller's change. `run` works inside the group's transaction, in a
// savepoint of its own, so a change that fails is undone alone and the
// others of its group still commit.
class WriteJob {
 public:
  virtual ~WriteJob() = default;
  virtual Status run(Database& db) = 0;
  // Called once on the writer's thread: after the commit holding the change,
  // or with the error that lost it. It must not wait for the writer.
  virtual void finish(Status outcome) = 0;
};

struct WriterOptions {
  // Changes per transaction at most, so a long queue still commits in steps.
  std::size_t max_group = 1024;
  // Called on the writer's thread before each transaction begins, and after
  // it ended, committed or not; and around the writer's own checkpoints.
  std::function<void()> before_transaction;
  std::function<void(bool committed)> after_transaction;
  // A log that holds more pages than this after a commit is copied back by
  // the writer itself before its next transaction, as far as readers allow.
  // Nothing is added meanwhile, so that transaction starts the log over:
  // under steady writes a checkpoint on another connection never catches
  // up, and the log would grow without end. 0: never.
  std::int64_t restart_log_pages = 0;
  // Told the pages the log holds after each commit, on the committing thread.
  // This or restart_log_pages turns SQLite's automatic checkpoints off.
  std::function<void(std::int64_t log_pages)> on_log;
  // A change submitted while the writer is idle, with nothing queued, is
  // committed at once on the caller's thread, whose `finish` then runs
  // before submit() returns: a caller that sends one change at a time (a
  // single agent's hooks) saves two hand-offs between threads. The changes
  // that queued while it committed follow there as one group (a few
  // callers at once wake no one); later ones, and one that meets another
  // connection's lock, go to the writer's thread as any other, so changes
  // under load still commit in groups. Off: every change goes through the
  // writer's thread.
  bool commit_inline = false;
  // The connection's busy time-out, restored after an inline change's BEGIN
  // (which waits for no one).
  std::chrono::milliseconds busy_timeout{5000};
};

class Writer {
 public:
  // The connection must be the store's only writer; the writer sets its
  // transactions, so it must not be in one.
  Writer(Database db, WriterOptions options);
  // close().
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Commits what is queued, then ends the thread; a second call does
  // nothing. Called from the writer's own thread (a `finish`, or the last
  // owner letting go there), the thread finishes the queue on its own and
  // the connection closes after it.
  void close();

  // Queues the change; after the writer stopped, it is finished at once with an error.
  void submit(std::unique_ptr<WriteJob> job);

  // Queues `work` (a function of the connection returning a Result) and
  // calls `done` with its result after the commit.
  template <class Work, class Done>
  void submit(Work work, Done done) {
    submit(std::make_unique<Call<Work, Done>>(std::move(work), std::move(done)));
  }

  // Queues `work` and waits for the commit that holds it. From a thread
  // that is committing (a `finish`) it fails at once instead of waiting for
  // itself.
  template <class Work>
  auto run(Work work) -> std::invoke_result_t<Work&, Database&> {
    using R = std::invoke_result_t<Work&, Database&>;
    if (shared_->committer.load() == std::this_thread::get_id())
      return fail("a store write waited on the store's own writer");
    std::promise<R> promise;
    auto future = promise.get_future();
    submit(std::move(work), [&promise](R result) { promise.set_value(std::move(result)); });
    return future.get();
  }

 private:
  template <class Work, class Done>
  class Call final : public WriteJob {
   public:
    using R = std::invoke_result_t<Work&, Database&>;
    Call(Work work, Done done) : work_(std::move(work)), done_(std::move(done)) {}
    Status run(Database& db) override {
      result_.emplace(work_(db));
      if (*result_) return {};
      return std::unexpected(result_->error());
    }
    void finish(Status outcome) override {
      if (!outcome) {
        done_(R(std::unexpected(std::move(outcome.error()))));
      } else {
        done_(std::move(*result_));
      }
    }

   private:
    Work work_;
    Done done_;
    std::optional<R> result_;
  };

  using Queue = std::deque<std::unique_ptr<WriteJob>>;
  // What the thread uses, kept alive by it as long as it runs.
  struct Shared {
    Database db;
    WriterOptions options;
    std::mutex mutex;
    std::condition_variable wake;
    Queue queue;
    bool stopping = false;
    // One thread at a time uses the connection: the writer's, or a caller's
    // committing inline.
    bool committing = false;
    std::atomic<std::thread::id> committer;
    std::int64_t log_pages = 0;  // after the latest commit; the committing thread's
  };

  static void loop(Shared& shared);
  // Commits `job` on the caller's thread, which holds the connection, then
  // the changes queued meanwhile; one that meets another connection's lock
  // goes to the writer's thread.
  static void commit_inline(Shared& shared, std::unique_ptr<WriteJob> job);
  // Moves the next group's changes from the queue; the caller holds the mutex.
  static void take_group(Shared& shared, Queue& group);
  // Runs the group in one transaction and finishes each job. Jobs not yet
  // run when SQLite gave the transaction up go back to the queue's front.
  // Without `may_wait`, a BEGIN that meets another connection's lock gives
  // up at once and returns false, the group untouched.
  static bool commit_group(Shared& shared, Queue& group, bool may_wait);
  // After a group, by the thread that committed it: the log's restart when
  // due, then the connection is free for the next.
  static void end_commit(Shared& shared);
  // Copies the log back between two transactions (see restart_log_pages).
  static void restart_log(Shared& shared);

  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace core::sqlite
