#pragma once
// The keyboard for tests: every call recorded in order into a log that
// outlives the keyboard (each use opens a keyboard of its own), and a
// failure a test can arrange for one key or for typing.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/os/input/keyboard.hpp"

namespace core::os::input {

struct KeyLog {
  struct Call {
    std::string text;  // type_text
    std::optional<Key> key;
    Direction direction = Direction::click;
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> calls;
  std::optional<Key> failing_key;
  bool failing_typing = false;
};

class RecordingKeyboard final : public Keyboard {
 public:
  explicit RecordingKeyboard(std::shared_ptr<KeyLog> log) : log_(std::move(log)) {}

  Status type_text(std::string_view text) override {
    if (log_->failing_typing) return fail(simulation_failed("failed creating event to enter the text"));
    log_->calls.push_back({std::string(text), std::nullopt, Direction::click});
    return {};
  }
  Status key(Key key, Direction direction) override {
    if (log_->failing_key == key) return fail(simulation_failed("failed creating event"));
    log_->calls.push_back({{}, key, direction});
    return {};
  }

 private:
  std::shared_ptr<KeyLog> log_;
};

}  // namespace core::os::input
