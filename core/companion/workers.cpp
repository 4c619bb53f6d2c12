/*
 * Keeps a queue of tasks that a fixed set of threads empties, and adapts blocking route handlers
 * to it. Posting puts a task in under the mutex and wakes one thread, which runs it outside the
 * lock. Destruction lets the queue drain before it joins. The two offload functions wrap a handler
 * and its request as such a task, which answers through the responder from the pool's thread.
 */
#include "core/companion/workers.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/json.hpp"

namespace core::companion {

// The mutex guards `tasks`, `running` and `stopping`; `max_waiting` and `threads` are filled by
// the constructor and not changed afterwards.
struct Workers::Impl {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> tasks;
  std::size_t running = 0;  // tasks a thread has taken and not finished
  std::size_t max_waiting = SIZE_MAX;
  bool stopping = false;
  std::vector<std::thread> threads;

  void run() {
    while (true) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return stopping || !tasks.empty(); });
        // The wait ends with an empty queue only when `stopping` is set, so a thread leaves only
        // after the last task has been taken.
        if (tasks.empty()) return;
        task = std::move(tasks.front());
        tasks.pop_front();
        // Raised under the same lock as the pop, so try_post() can't see the task in neither
        // count.
        ++running;
      }
      try {
        task();
      } catch (...) {
        // A task answers its own failures; one that throws must not end the pool.
      }
      task = nullptr;  // what it held goes before it counts as done
      std::lock_guard lock(mutex);
      --running;
    }
  }
};

Workers::Workers(std::size_t threads, std::size_t max_waiting) : impl_(std::make_unique<Impl>()) {
  // With no thread at all, posted tasks would never run.
  if (threads == 0) threads = 1;
  impl_->max_waiting = max_waiting;
  for (std::size_t i = 0; i < threads; ++i) impl_->threads.emplace_back([impl = impl_.get()] { impl->run(); });
}

Workers::~Workers() {
  {
    std::lock_guard lock(impl_->mutex);
    // Set under the mutex, so that a thread between its check and its sleep can't miss the
    // wake-up.
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  for (auto& t : impl_->threads) t.join();
}

void Workers::post(std::function<void()> task) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->tasks.push_back(std::move(task));
  }
  impl_->wake.notify_one();
}

bool Workers::try_post(std::function<void()> task) {
  {
    std::lock_guard lock(impl_->mutex);
    // What is queued or running beyond the threads waits.
    const std::size_t busy = impl_->tasks.size() + impl_->running, threads = impl_->threads.size();
    // With 2 threads and max_waiting 1, two running tasks give 0 waiting and a third is taken;
    // then busy is 3, 1 waits, and a fourth is refused. The comparison keeps the unsigned
    // subtraction from wrapping.
    const std::size_t waiting = busy > threads ? busy - threads : 0;
    if (waiting >= impl_->max_waiting) return false;
    impl_->tasks.push_back(std::move(task));
  }
  impl_->wake.notify_one();
  return true;
}

namespace {

// The handler is shared because std::function needs a copyable callable; the lambda is mutable
// because the handler takes the request by non-const reference.
std::function<void()> answering(std::shared_ptr<const core::net::SyncHandler> handler, core::net::Request req,
                                core::net::Responder respond) {
  return [handler = std::move(handler), req = std::move(req), respond = std::move(respond)]() mutable {
    try {
      respond((*handler)(req));
    } catch (...) {
      respond(core::net::Response::empty(500));
    }
  };
}

}  // namespace

// The pool is held by reference and must outlive the returned handler. One `handler` object serves
// all requests, possibly on several threads at once.
core::net::Handler offload(Workers& workers, core::net::SyncHandler handler) {
  auto shared = std::make_shared<const core::net::SyncHandler>(std::move(handler));
  return [&workers, shared](core::net::Request req, core::net::Responder respond) {
    workers.post(answering(shared, std::move(req), std::move(respond)));
  };
}

core::net::Handler offload_or_refuse(Workers& workers, core::net::SyncHandler handler, std::string busy) {
  auto shared = std::make_shared<const core::net::SyncHandler>(std::move(handler));
  return [&workers, shared, busy = std::move(busy)](core::net::Request req, core::net::Responder respond) {
    // `respond` is copied here, not moved, because the refusal below still needs it.
    if (!workers.try_post(answering(shared, std::move(req), respond)))
      respond(core::net::Response::json(503, core::json::compact(core::json::Json{{"error", busy}})));
  };
}

}  // namespace core::companion
