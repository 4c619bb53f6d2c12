#pragma once
// The runtime's insides, for the server sources only (pulls in Asio).

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/net/runtime.hpp"

namespace core::net {

struct Runtime::Impl {
  // One I/O context, run by one thread.
  struct Loop {
    // The connections placed on it (see place()) and still open. First, so
    // that it outlasts the context and the connections it still holds.
    std::atomic<std::size_t> connections{0};
    boost::asio::io_context io{1};
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
    std::thread thread;
  };

  // Connections a thread takes before the next one gets any.
  static constexpr std::size_t kConnectionsPerLoop = 4;

  // The contexts in turn: a new task or timer goes to the next.
  Loop& next_loop() { return *loops[turn.fetch_add(1, std::memory_order_relaxed) % loops.size()]; }
  boost::asio::io_context& next() { return next_loop().io; }

  // The context for a new connection of a listener that fills its threads:
  // the first serving fewer than kConnectionsPerLoop, else the one serving
  // fewest. A few clients share one thread, so a request, its commit, its
  // answer and the stream's frame of it never wait for another thread to
  // wake (waking one cost more than serving the request), and that thread is
  // seldom idle; more connections spread over every thread. One caller at a
  // time (an accept loop).
  Loop& place() {
    Loop* fewest = loops.front().get();
    std::size_t least = fewest->connections.load(std::memory_order_relaxed);
    for (auto& loop : loops) {
      const std::size_t n = loop->connections.load(std::memory_order_relaxed);
      if (n < kConnectionsPerLoop) return *loop;
      if (n < least) fewest = loop.get(), least = n;
    }
    return *fewest;
  }

  std::vector<std::unique_ptr<Loop>> loops;
  std::atomic<std::size_t> turn{0};
  std::mutex hooks_mutex;
  std::vector<std::function<void()>> stop_hooks;
};

}  // namespace core::net
