#pragma once
// A small pool of threads for work that blocks (a database query, a git
// clone), so that no I/O thread of the runtime waits on it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <functional>
#include <memory>

#include "core/net/router.hpp"

namespace core::companion {

class Workers {
 public:
  // With `max_waiting`, try_post() takes a task only while fewer than that
  // many wait for a thread; post() always takes it.
  explicit Workers(std::size_t threads, std::size_t max_waiting = SIZE_MAX);
  // Finishes the tasks already queued, then joins the threads.
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  void post(std::function<void()> task);
  // False, and the task dropped, when every thread is busy and the queue is full.
  bool try_post(std::function<void()> task);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A route handler that runs `handler` on `workers` and answers with its
// response; an exception it throws becomes a 500.
core::net::Handler offload(Workers& workers, core::net::SyncHandler handler);

// The same on a bounded pool: when it is full the request is answered 503
// with `busy` as its error text, at once.
core::net::Handler offload_or_refuse(Workers& workers, core::net::SyncHandler handler, std::string busy);

}  // namespace core::companion
