#pragma once
// The global hotkey: a thread of its own ("hotkey-listener") watches every
// key and button of the desktop and turns the configured one's presses and
// releases into Start, Stop and Toggle for the hotkey event loop. It keeps
// the configuration it was started with and never waits on the channel.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.hpp"
#include "core/os/global_input/global_input.hpp"
#include "dictation/hotkey_event.hpp"
#include "dictation/settings.hpp"

namespace murmelle {

// The listener's name for a stored key name: the names a browser records
// and the default "RightAlt" become the listener's own ("AltGr", "Num1",
// "Return"...); every other name is kept as it is.
std::string listener_key_name(std::string_view configured);

// What the listener thread keeps between events.
class HotkeyListenerState {
 public:
  HotkeyListenerState(const HotkeyConfig& config, std::shared_ptr<HotkeyChannel> channel);

  // Sends at most one event for `event`.
  void handle_input_event(const core::os::global_input::InputEvent& event);

 private:
  bool matches(const core::os::global_input::InputEvent& event) const;
  void on_press(std::chrono::milliseconds at);
  void on_release(std::chrono::milliseconds at);
  void send(HotkeyEvent event) { channel_->try_push(event); }

  HotkeyConfig config_;
  std::string key_;
  std::shared_ptr<HotkeyChannel> channel_;
  bool pressed_ = false;
  std::optional<std::chrono::milliseconds> press_time_;
  // Smart mode: a tap left a recording running; the next press ends it,
  // and that press's release sends nothing.
  bool latched_ = false;
  bool swallow_release_ = false;
};

// Runs `listener` with a fresh state until it ends, logging its start and
// its failure.
void listen(const HotkeyConfig& config, std::shared_ptr<HotkeyChannel> channel,
            core::os::global_input::Listener& listener);

class HotkeyManager {
 public:
  explicit HotkeyManager(HotkeyConfig config) : config_(std::move(config)) {}

  // Starts the detached listener thread and returns at once; fails only
  // when the thread cannot be created.
  core::Status start(std::shared_ptr<HotkeyChannel> channel,
                     std::unique_ptr<core::os::global_input::Listener> listener) const;

 private:
  HotkeyConfig config_;
};

// "Hold", "Toggle" or "Smart", as the start line names the mode.
std::string_view mode_display_name(HotkeyMode mode);

}  // namespace murmelle
