#pragma once
// The runtime's insides, for the server sources only (pulls in Asio).

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/net/runtime.hpp"

namespace core::net {

struct Runtime::Impl {
  boost::asio::io_context io;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
  std::vector<std::thread> threads;
  std::mutex hooks_mutex;
  std::vector<std::function<void()>> stop_hooks;
};

}  // namespace core::net
