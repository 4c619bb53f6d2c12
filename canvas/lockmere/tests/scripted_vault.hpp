#pragma once
// A vault on canvas.sock that answers each request from a script and keeps
// what it was sent, or holds requests unanswered, as a hung vault would.

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/net/local_server.hpp"
#include "core/net/runtime.hpp"

namespace tessaly::lockmere::testing {

class ScriptedVault {
 public:
  explicit ScriptedVault(std::filesystem::path path) : path_(std::move(path)) {
    auto server = core::net::LocalServer::start(
        runtime_, path_,
        [this](core::Result<std::string> request, core::net::LocalReplier reply) {
          std::lock_guard lock(mutex_);
          requests_.push_back(request.value_or("<unreadable>"));
          if (answer_) reply(*answer_);
          else held_.push_back(std::move(reply));  // never answered
        },
        {});
    EXPECT_TRUE(server) << (server ? "" : server.error().chain());
    if (server) server_.emplace(std::move(*server));
  }
  ~ScriptedVault() {
    server_.reset();
    runtime_.stop();
  }
  // None: requests are held unanswered from now on.
  void answer(std::optional<std::string> reply) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(reply);
  }
  // Answers the requests held so far; how many there were.
  std::size_t release(const std::string& reply) {
    std::lock_guard lock(mutex_);
    for (auto& r : held_) r(reply);
    return std::exchange(held_, {}).size();
  }
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  std::filesystem::path path_;
  core::net::Runtime runtime_{1};
  std::optional<core::net::LocalServer> server_;
  std::mutex mutex_;
  std::optional<std::string> answer_;
  std::vector<std::string> requests_;
  std::vector<core::net::LocalReplier> held_;
};

}  // namespace tessaly::lockmere::testing
