#pragma once
// What the commands share with the hub link: the hub slot (empty until the
// link starts), the instruments, and what every hub client is made with.
// The program makes it first, so its commands can hold it, and starts the
// link from its set-up.

#include <memory>

#include "vault/hub_link/hub_client.hpp"
#include "vault/hub_link/hub_slot.hpp"
#include "vault/hub_link/metrics.hpp"

namespace lockmere {

struct HubLinkState {
  std::shared_ptr<hub::HubSlot> slot = std::make_shared<hub::HubSlot>();
  std::shared_ptr<telemetry::Metrics> metrics = std::make_shared<telemetry::Metrics>();
  std::shared_ptr<const hub::HubContext> context;
};

}  // namespace lockmere
