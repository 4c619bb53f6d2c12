#pragma once
// The capture pipeline: one thread that turns pending captures into
// memories whenever it is woken, by a new capture or by the database being
// reached (which also picks up what an earlier run left pending). It does
// not poll: a batch that fails waits for the next wake.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "core/base/json.hpp"
#include "core/base/log_throttle.hpp"
#include "memory-server/database.hpp"

namespace neurovel {

class Pipeline {
 public:
  // `made` is told of every memory made, on the pipeline's thread.
  Pipeline(Database& db, std::function<void(const core::json::Json& record)> made);
  ~Pipeline();
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  void wake();

 private:
  void run();

  Database& db_;
  std::function<void(const core::json::Json&)> made_;
  std::mutex mutex_;
  std::condition_variable woken_;
  bool pending_ = false;
  bool stopping_ = false;
  core::log::Throttle failures_;  // a database that stays away is told once a minute
  std::thread thread_;
};

}  // namespace neurovel
