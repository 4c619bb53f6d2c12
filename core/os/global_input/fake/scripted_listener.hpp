#pragma once
// A listener that plays a script: its events (with the times they carry),
// then ends as the script says, as a failed listener or a stopped one.

#include <optional>
#include <string>
#include <vector>

#include "core/os/global_input/global_input.hpp"

namespace core::os::global_input {

class ScriptedListener final : public Listener {
 public:
  explicit ScriptedListener(std::vector<InputEvent> events, std::optional<std::string> failure = std::nullopt)
      : events_(std::move(events)), failure_(std::move(failure)) {}

  Status listen(const Callback& callback) override;
  void stop() override {}

 private:
  std::vector<InputEvent> events_;
  std::optional<std::string> failure_;
};

}  // namespace core::os::global_input
