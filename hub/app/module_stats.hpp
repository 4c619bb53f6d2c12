#pragma once
// The status page's line per module of the suite: health from the poller,
// recent traffic from the events API, registration and the task board from
// the event store. It never fails; a source that cannot be read gives its
// empty values.

#include <memory>

#include "core/shell/commands.hpp"
#include "hub/app/health_state.hpp"
#include "hub/app/hub_state.hpp"

namespace pellmoor::commands {

// Eight lines, always in the same order:
// [{name, health, detail, event_count, last_rx_ms, is_registered}].
core::shell::CommandResult get_module_stats(const HubState& state, const HealthState& health,
                                            std::int64_t now_ms);

}  // namespace pellmoor::commands
