#pragma once
// The servers' asynchronous runtime: a few threads, each running an I/O
// context of its own. A connection stays on the context that accepted it, so
// one request, its store commit and its answer never cross threads: waking a
// thread on another processor cost more than serving the request.

#include <chrono>
#include <functional>
#include <memory>

namespace core::net {

// Whether a thread woken by an event takes the processor from the thread
// that caused it at once (the default), or waits until that one sleeps or
// its time slice ends (see run_behind_waker).
enum class Waking { at_once, behind_waker };

class Runtime {
 public:
  // Starts `threads` threads (0: one per processor core). A thread that ran
  // handlers looks for more for up to `linger` before it sleeps, less while
  // its work comes further apart than that (see Linger): on a virtual
  // machine, waking a thread whose processor went idle took longer than
  // serving a request, so a server whose clients post one request after
  // another, each answer awaited, answers sooner with a linger (about
  // 100 us). It costs processor time while the next request is awaited,
  // so it is off by default.
  explicit Runtime(unsigned threads = 0, std::chrono::microseconds linger = {}, Waking waking = Waking::at_once);
  // Stops the runtime: see stop(). Release what came from it first (WebSocket
  // sessions, listeners): their sockets belong to its I/O context.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs the hooks of at_stop(), then ends every listener and connection on
  // it and joins the threads. Call it from outside the pool; a second call
  // does nothing.
  void stop();
  // `hook` runs at the start of stop(), while the pool still runs, the latest
  // first: for what has a thread of its own that hands work to the I/O (a
  // store's writer answering requests), so it finishes before the I/O
  // context it posts into goes.
  void at_stop(std::function<void()> hook);
  // The threads of the pool.
  unsigned threads() const { return threads_; }
  // Runs a task on one of the threads, each in turn.
  void post(std::function<void()> task);
  // Runs a task on one of the threads once `delay` has passed, unless the
  // runtime stops first.
  void post_after(std::chrono::milliseconds delay, std::function<void()> task);

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
  unsigned threads_;
};

}  // namespace core::net
