#pragma once
// The keyboard for tests: every call recorded in order, and a failure a
// test can arrange for one key.

#include <optional>
#include <string>
#include <vector>

#include "core/os/input/keyboard.hpp"

namespace core::os::input {

class RecordingKeyboard final : public Keyboard {
 public:
  struct Call {
    std::string text;  // type_text
    std::optional<Key> key;
    Direction direction = Direction::click;
    bool operator==(const Call&) const = default;
  };

  Status type_text(std::string_view text) override {
    if (fail_typing_) return fail(simulation_failed("failed creating event to enter the text"));
    calls.push_back({std::string(text), std::nullopt, Direction::click});
    return {};
  }
  Status key(Key key, Direction direction) override {
    if (failing_key_ && *failing_key_ == key) return fail(simulation_failed("failed creating event"));
    calls.push_back({{}, key, direction});
    return {};
  }

  void fail_key(Key key) { failing_key_ = key; }
  void fail_typing() { fail_typing_ = true; }

  std::vector<Call> calls;

 private:
  std::optional<Key> failing_key_;
  bool fail_typing_ = false;
};

}  // namespace core::os::input
