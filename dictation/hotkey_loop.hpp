#pragma once
// Turns the hotkey's events into recordings: a Start begins one unless one
// runs, a Stop ends the running one and has it transcribed, a Toggle does
// whichever the recording flag calls for when the event arrives. Each action
// is a task of its own on the hotkey's lane, apart from the pool where
// Claude runs, voice-chat turns, transcriptions and downloads wait on their
// peers, so a key press never waits behind them; the lane runs the actions
// one at a time in the order of their events. The loop neither waits for
// an action nor hears how it went (the actions send their own events).

#include <functional>
#include <memory>

#include "core/shell/executor.hpp"
#include "dictation/app_state.hpp"
#include "dictation/hotkey_event.hpp"

namespace murmelle {

// An action left unset starts nothing.
struct HotkeyActions {
  std::function<void(std::shared_ptr<AppState>)> begin;   // starts a recording
  std::function<void(std::shared_ptr<AppState>)> finish;  // stops it and transcribes it
};

// The channel from the listener to the loop: room for 32 events.
std::shared_ptr<HotkeyChannel> make_hotkey_channel();

// Takes events until the channel is closed and emptied, then returns
// quietly; the actions run on `lane`.
void hotkey_event_loop(std::shared_ptr<AppState> state, std::shared_ptr<HotkeyChannel> channel,
                       HotkeyActions actions, core::shell::Executor& lane);

}  // namespace murmelle
