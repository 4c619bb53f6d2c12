#pragma once
// Which messages of the hub's live stream become which interface events.

#include <optional>
#include <string_view>

#include "core/base/json.hpp"

namespace tessaly::hub {

struct StreamEvent {
  std::string_view name;     // "pellmoor:event", ...
  core::json::Json payload;  // the message's `data`, unchanged; null for clear_all
};

// The interface event for one text frame; nothing for a frame that is not
// a JSON object with a text `type` of a known kind, or that lacks the `data`
// its kind needs.
std::optional<StreamEvent> stream_event(std::string_view frame);

}  // namespace tessaly::hub
