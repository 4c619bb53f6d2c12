#pragma once
// The servers' asynchronous runtime: one I/O context run by a thread pool.

#include <chrono>
#include <functional>
#include <memory>

namespace core::net {

class Runtime {
 public:
  // Starts `threads` threads (0: one per processor core).
  explicit Runtime(unsigned threads = 0);
  // Stops the runtime: see stop(). Release what came from it first (WebSocket
  // sessions, listeners): their sockets belong to its I/O context.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Ends every listener and connection on it and joins the threads. Call it
  // from outside the pool; a second call does nothing.
  void stop();
  // Runs a task on the pool.
  void post(std::function<void()> task);
  // Runs a task on the pool once `delay` has passed, unless the runtime
  // stops first.
  void post_after(std::chrono::milliseconds delay, std::function<void()> task);

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace core::net
