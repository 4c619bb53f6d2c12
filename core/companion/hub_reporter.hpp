#pragma once
// A companion server's link to the hub, from PELLMOOR_HOST, PELLMOOR_CERT_PATH
// and PELLMOOR_TOKEN: it registers once at start and posts one event per
// write. The hub's certificate is pinned and its host name unchecked, as for
// every client of the hub; each request has a 5 s limit and runs off the
// request path, and a failure is logged once per kind, never fatal.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/base/json.hpp"

namespace core::companion {

class HubReporter {
 public:
  // None when PELLMOOR_HOST is unset or empty. `source_app` is "Thinkrel" or
  // "Neurovel".
  static std::shared_ptr<HubReporter> from_environment(std::string source_app);

  // Posts the client configuration file (JSON) to /agents/register.
  void register_client(const std::filesystem::path& client_config) const;
  // Posts an event of `hook_event_type` with `payload`, returning at once.
  void post_event(std::string hook_event_type, core::json::Json payload) const;

  struct Impl;
  explicit HubReporter(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace core::companion
