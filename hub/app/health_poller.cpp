/*
 * Repeats health rounds on a background thread and hands each complete round to the shared
 * HealthState. start() moves the token, certificate and options into the thread, and run() builds
 * the probes there, so a failure to build them is logged and not returned to the caller.
 */
#include "hub/app/health_poller.hpp"

#include <pthread.h>

#include <system_error>

#include "core/base/log.hpp"

namespace pellmoor::commands {

core::Result<std::unique_ptr<HealthPoller>> HealthPoller::start(std::shared_ptr<HealthState> state,
                                                                std::string audit_token, std::string hub_cert_pem,
                                                                HealthOptions options) {
  // make_unique cannot reach the private constructor. The object's address stays the same when the
  // pointer is moved out, which the thread's captured `self` relies on.
  std::unique_ptr<HealthPoller> poller(new HealthPoller());
  // Must come before the thread starts, since run() uses state_ without a lock.
  poller->state_ = std::move(state);
  try {
    poller->thread_ = std::jthread(
        [self = poller.get(), token = std::move(audit_token), pem = std::move(hub_cert_pem),
         options = std::move(options)](const std::stop_token& stop) { self->run(stop, token, pem, options); });
  } catch (const std::system_error& e) {
    return core::fail("spawn health poller", core::Error(e.what()));
  }
  return poller;
}

void HealthPoller::run(const std::stop_token& stop, const std::string& audit_token, const std::string& hub_cert_pem,
                       const HealthOptions& options) {
  pthread_setname_np(pthread_self(), "health-poller");
  const core::log::Logger log("pellmoor");
  // An exception that left the thread function would end the whole process.
  try {
    auto probes = HealthProbes::create(audit_token, hub_cert_pem, options);
    if (!probes) return log.error("health client: {}", probes.error().chain());
    while (!stop.stop_requested()) {
      auto results = probes->run(stop);
      // None means a stop was asked for mid-round, so a partial round is never published.
      if (!results) return;
      state_->update(*results);
      // The mutex guards no data; the wait merely requires a lock. The pause begins after the
      // round, so rounds start one interval plus a round's duration apart.
      std::unique_lock lock(mutex_);
      // Returns early only when the poller is being destroyed.
      pause_.wait_for(lock, stop, options.interval, [] { return false; });
    }
  } catch (const std::exception& e) {
    // Out of memory while copying texts: the rows keep their last verdicts.
    log.error("health poller stopped: {}", e.what());
  }
}

}  // namespace pellmoor::commands
