#pragma once
// The commands' reports as the hub link takes them: counters and gauges into
// its instruments, events through the hub client of the moment (none while
// the hub is not configured).

#include <memory>

#include "vault/app/reports.hpp"
#include "vault/hub_link/hub_link_state.hpp"

namespace lockmere::app {

class HubReports final : public ChangeReports {
 public:
  explicit HubReports(const HubLinkState& state) : metrics_(state.metrics), slot_(state.slot) {}

  void count(Change change) override;
  void record_gauges(const std::vector<SecretMetadata>& secrets) override;
  void set_unlocked(bool unlocked) override;
  void post_event(std::string_view type, const core::json::Json& payload) override;

 private:
  std::shared_ptr<telemetry::Metrics> metrics_;
  std::shared_ptr<const hub::HubSlot> slot_;
};

}  // namespace lockmere::app
