#pragma once
// A small pool of threads for work that blocks (a database query, a git
// clone), so that no I/O thread of the runtime waits on it.

#include <cstddef>
#include <functional>
#include <memory>

#include "core/net/router.hpp"

namespace core::companion {

class Workers {
 public:
  explicit Workers(std::size_t threads);
  // Finishes the tasks already queued, then joins the threads.
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  void post(std::function<void()> task);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A route handler that runs `handler` on `workers` and answers with its
// response; an exception it throws becomes a 500.
core::net::Handler offload(Workers& workers, core::net::SyncHandler handler);

}  // namespace core::companion
