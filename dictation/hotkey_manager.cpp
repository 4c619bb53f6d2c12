/*
 * Turns the raw key and button events of the desktop into Start, Stop and Toggle on the hotkey
 * channel. HotkeyManager::start hands a copy of its configuration to a detached thread, where
 * listen builds one HotkeyListenerState and feeds it each event until the listener ends. An event
 * first has to match the configured key or button; then the hotkey mode decides what its press or
 * release sends. That state is a local of listen, reached only through the callback given to the
 * listener, and it has no lock of its own.
 */
#include "dictation/hotkey_manager.hpp"

#include <pthread.h>

#include <array>
#include <system_error>
#include <thread>
#include <utility>

#include "core/base/log.hpp"

namespace murmelle {
namespace {

namespace gi = core::os::global_input;

const core::log::Logger& manager_log() {
  static const core::log::Logger logger("murmelle_lib::hotkey::manager");
  return logger;
}

// Names a browser's keyboard event or the defaults give, and the listener's
// name for the same key.
constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kKeyAliases{{
    {"RightAlt", "AltGr"},
    {"AltRight", "AltGr"},
    {"AltLeft", "Alt"},
    {"Enter", "Return"},
    {"ArrowUp", "UpArrow"},
    {"ArrowDown", "DownArrow"},
    {"ArrowLeft", "LeftArrow"},
    {"ArrowRight", "RightArrow"},
    {"Period", "Dot"},
    {"Semicolon", "SemiColon"},
    {"Backquote", "BackQuote"},
    {"Backslash", "BackSlash"},
    {"BracketLeft", "LeftBracket"},
    {"BracketRight", "RightBracket"},
    {"NumpadEnter", "KpReturn"},
    {"NumpadAdd", "KpPlus"},
    {"NumpadSubtract", "KpMinus"},
    {"NumpadMultiply", "KpMultiply"},
}};

}  // namespace

// The alias table is tried first, then the two odd numpad names, then the digit patterns. A name
// that fits none of them, such as "F9" or one already in the listener's form, comes back
// unchanged.
std::string listener_key_name(std::string_view configured) {
  for (const auto& [alias, name] : kKeyAliases)
    if (alias == configured) return std::string(name);
  if (configured == "NumpadDivide") return "KpDivide";
  if (configured == "NumpadDecimal") return "KpDelete";
  // True for the prefix followed by exactly one digit: "Digit1" gives "Num1" and "Numpad7" gives
  // "Kp7", while "Digit12" is left alone. The size test comes first, so back() is never called on
  // an empty name.
  const auto digit_after = [&](std::string_view prefix) {
    return configured.size() == prefix.size() + 1 && configured.starts_with(prefix) &&
           configured.back() >= '0' && configured.back() <= '9';
  };
  if (digit_after("Digit")) return std::string("Num") + configured.back();
  if (digit_after("Numpad")) return std::string("Kp") + configured.back();
  return std::string(configured);
}

std::string_view mode_display_name(HotkeyMode mode) {
  switch (mode) {
    case HotkeyMode::toggle: return "Toggle";
    case HotkeyMode::smart: return "Smart";
    case HotkeyMode::hold: break;
  }
  return "Hold";
}

HotkeyListenerState::HotkeyListenerState(const HotkeyConfig& config, std::shared_ptr<HotkeyChannel> channel)
    : config_(config), key_(listener_key_name(config.key)), channel_(std::move(channel)) {}

// A configuration names either a key or a mouse button, and isMouseButton says which; events of
// the other sort never match, even if the unused field happens to fit.
bool HotkeyListenerState::matches(const gi::InputEvent& event) const {
  switch (event.kind) {
    case gi::Kind::key_press:
    case gi::Kind::key_release:
      return !config_.isMouseButton && event.key == key_;
    case gi::Kind::button_press:
    case gi::Kind::button_release:
      if (!config_.isMouseButton) return false;
      // The middle button arrives as a value of its own, without need of a number, and is
      // configured as 3. Further buttons are compared by number with the low byte of the setting,
      // so 8 and 264 both mean button 8.
      if (event.button == gi::Button::middle) return config_.mouseButton == 3;
      return event.button == gi::Button::other && event.button_number == (config_.mouseButton & 0xff);
    case gi::Kind::mouse_move:
    case gi::Kind::wheel:
      break;
  }
  return false;
}

void HotkeyListenerState::handle_input_event(const gi::InputEvent& event) {
  if (!matches(event)) return;
  const bool press = event.kind == gi::Kind::key_press || event.kind == gi::Kind::button_press;
  if (press)
    on_press(event.at);
  else
    on_release(event.at);
}

void HotkeyListenerState::on_press(std::chrono::milliseconds at) {
  switch (config_.mode) {
    case HotkeyMode::hold:
      // A held key can repeat its press event; only the first press sends Start, and the flag
      // stays set until the release.
      if (pressed_) return;
      pressed_ = true;
      send(HotkeyEvent::Start);
      return;
    case HotkeyMode::toggle:
      send(HotkeyEvent::Toggle);
      return;
    case HotkeyMode::smart:
      if (swallow_release_) return;  // the repeats of the press that ended a tap's recording
      // Second press after a tap: it ends the recording the tap left running. Setting
      // swallow_release_ here keeps both its repeats and its release from being taken for a new
      // tap.
      if (latched_) {
        latched_ = false;
        swallow_release_ = true;
        send(HotkeyEvent::Toggle);
        return;
      }
      // Repeated presses keep the time of the first, so the hold is measured from the moment the
      // key went down. They do send Start again, which the event loop ignores while a recording
      // runs.
      if (!press_time_) press_time_ = at;
      pressed_ = true;
      send(HotkeyEvent::Start);
      return;
  }
}

void HotkeyListenerState::on_release(std::chrono::milliseconds at) {
  switch (config_.mode) {
    case HotkeyMode::hold:
      if (!pressed_) return;
      pressed_ = false;
      send(HotkeyEvent::Stop);
      return;
    case HotkeyMode::toggle:
      return;
    case HotkeyMode::smart: {
      pressed_ = false;
      if (swallow_release_) {
        swallow_release_ = false;
        return;
      }
      // Takes the time and clears it in one step, so the next press begins a new measurement. A
      // release whose press was never seen finds nothing here and sends nothing.
      const auto pressed_at = std::exchange(press_time_, std::nullopt);
      if (!pressed_at) return;
      // With a threshold of 300, a press held for 120 ms latches the recording, while one held for
      // exactly 300 ms counts as a hold and sends Stop.
      const auto held = at - *pressed_at;
      // A tap leaves its recording running until the next press; a hold
      // ends at its release.
      if (held.count() < static_cast<long long>(config_.holdThresholdMs))
        latched_ = true;
      else
        send(HotkeyEvent::Stop);
      return;
    }
  }
}

// Blocks for as long as the listener runs, so it belongs on a thread of its own.
void listen(const HotkeyConfig& config, std::shared_ptr<HotkeyChannel> channel, gi::Listener& listener) {
  manager_log().info("Hotkey listener started: \"{}\" mode={}", config.key, mode_display_name(config.mode));
  HotkeyListenerState state(config, std::move(channel));
  auto ended = listener.listen([&](const gi::InputEvent& event) { state.handle_input_event(event); });
  if (!ended) manager_log().error("Hotkey listener failed: {}", ended.error().message());
}

core::Status HotkeyManager::start(std::shared_ptr<HotkeyChannel> channel,
                                  std::unique_ptr<gi::Listener> listener) const {
  try {
    // The thread owns its configuration, channel and listener, so it does not depend on the
    // manager staying alive. The lambda is mutable because the channel is moved out of it.
    std::thread thread([config = config_, channel = std::move(channel), listener = std::move(listener)]() mutable {
      // Linux allows 15 characters in a thread name, and this one uses them all; a longer name
      // would be refused.
      pthread_setname_np(pthread_self(), "hotkey-listener");
      listen(config, std::move(channel), *listener);
    });
    // Nobody joins this thread: a listener that fails later shows up only in the log, not in the
    // status returned here.
    thread.detach();
  } catch (const std::system_error& e) {
    return core::fail(std::string("the hotkey listener thread could not be started: ") + e.what());
  }
  return {};
}

}  // namespace murmelle
