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
    boost::asio::io_context io{1};
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
    std::thread thread;
  };

  // The contexts in turn: a new connection, task or timer goes to the next.
  boost::asio::io_context& next() {
    return loops[turn.fetch_add(1, std::memory_order_relaxed) % loops.size()]->io;
  }

  std::vector<std::unique_ptr<Loop>> loops;
  std::atomic<std::size_t> turn{0};
  std::mutex hooks_mutex;
  std::vector<std::function<void()>> stop_hooks;
};

}  // namespace core::net
