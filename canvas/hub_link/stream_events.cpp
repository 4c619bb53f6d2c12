/*
 * Maps one text frame of the hub's stream to a named interface event: the frame is parsed, its
 * `type` is looked up in a fixed table, and its `data` is moved out as the payload.
 */
#include "canvas/hub_link/stream_events.hpp"

#include <array>

namespace tessaly::hub {
namespace {

struct Kind {
  std::string_view type;
  std::string_view event;
  bool needs_data;
};

// "goal.submitted" and every other kind stay on the hub.
constexpr std::array<Kind, 6> kKinds{{
    {"event", "pellmoor:event", true},
    {"batch_update", "pellmoor:batch_update", true},
    {"clear_all", "pellmoor:clear_all", false},
    {"worker_update", "pellmoor:worker_update", true},
    {"drovel_task_update", "pellmoor:drovel_task_update", true},
    {"board_update", "pellmoor:board_update", true},
}};

}  // namespace

std::optional<StreamEvent> stream_event(std::string_view frame) {
  // With exceptions off, malformed text yields a discarded value, which is no object and so ends
  // at the next check.
  auto message = core::json::Json::parse(frame, nullptr, false);
  if (!message.is_object()) return std::nullopt;
  auto type = message.find("type");
  if (type == message.end() || !type->is_string()) return std::nullopt;
  const auto& name = type->get_ref<const std::string&>();
  for (const auto& kind : kKinds) {
    if (kind.type != name) continue;
    if (!kind.needs_data) return StreamEvent{kind.event, nullptr};
    auto data = message.find("data");
    // A `data` that is present but null still passes.
    if (data == message.end()) return std::nullopt;
    return StreamEvent{kind.event, std::move(*data)};
  }
  return std::nullopt;
}

}  // namespace tessaly::hub
