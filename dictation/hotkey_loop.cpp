#include "dictation/hotkey_loop.hpp"

#include <chrono>

namespace murmelle {
namespace {

// How long one wait for the next event lasts; the wait ends at once when the
// channel closes, so this bounds nothing but the loop's turns.
constexpr auto kEventWait = std::chrono::hours(1);

void start_task(core::shell::Executor& lane, const std::shared_ptr<AppState>& state,
                const std::function<void(std::shared_ptr<AppState>)>& action) {
  if (!action) return;
  lane.post([state, action] { action(state); });
}

}  // namespace

std::shared_ptr<HotkeyChannel> make_hotkey_channel() { return std::make_shared<HotkeyChannel>(kHotkeyChannelCapacity); }

void hotkey_event_loop(std::shared_ptr<AppState> state, std::shared_ptr<HotkeyChannel> channel,
                       HotkeyActions actions, core::shell::Executor& lane) {
  for (;;) {
    auto next = channel->pop_for(kEventWait);
    if (next.closed) return;
    if (!next.item) continue;
    const bool recording = state->is_recording->load();
    switch (*next.item) {
      case HotkeyEvent::Start:
        if (!recording) start_task(lane, state, actions.begin);
        break;
      case HotkeyEvent::Stop:
        if (recording) start_task(lane, state, actions.finish);
        break;
      case HotkeyEvent::Toggle:
        start_task(lane, state, recording ? actions.finish : actions.begin);
        break;
    }
  }
}

}  // namespace murmelle
