#pragma once
// The thread "health-poller": a round of health checks, the verdicts into
// the shared HealthState, a pause, again, until the poller is destroyed.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "core/base/error.hpp"
#include "hub/app/health_probes.hpp"
#include "hub/app/health_state.hpp"

namespace pellmoor::commands {

class HealthPoller {
 public:
  // Starts the thread and returns at once; fails only when the thread
  // cannot be created. A client that cannot be built ends the thread with
  // a line on standard error, and the rows stay as they were.
  static core::Result<std::unique_ptr<HealthPoller>> start(std::shared_ptr<HealthState> state,
                                                           std::string audit_token, std::string hub_cert_pem,
                                                           HealthOptions options);

  // Wakes the thread from its pause (or lets its current request end) and
  // joins it: the thread's stop token is what the pause waits on.
  ~HealthPoller() = default;
  HealthPoller(const HealthPoller&) = delete;
  HealthPoller& operator=(const HealthPoller&) = delete;

 private:
  HealthPoller() = default;
  void run(const std::stop_token& stop, const std::string& audit_token, const std::string& hub_cert_pem,
           const HealthOptions& options);

  std::shared_ptr<HealthState> state_;
  std::mutex mutex_;
  std::condition_variable_any pause_;
  std::jthread thread_;  // last: joined before the members it uses go
};

}  // namespace pellmoor::commands
