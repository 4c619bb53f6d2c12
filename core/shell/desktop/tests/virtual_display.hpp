#pragma once
// A virtual X server for the window tests: Xvfb on a free display, named by
// $DISPLAY (with WebKit drawing in software) while it lives.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/testing/child_process.hpp"

namespace core::shell::testing {

class VirtualDisplay {
 public:
  // `screen` as Xvfb takes it: "800x600x24".
  explicit VirtualDisplay(const std::string& screen);
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // False when Xvfb did not start or named no display.
  bool started() const { return started_; }

 private:
  std::unique_ptr<core::testing::ChildProcess> xvfb_;
  std::optional<std::string> saved_display_;
  bool started_ = false;
};

// xwininfo's line for the window titled `title`, once it is listed; none
// when it is not within `limit`.
std::optional<std::string> listed_window(const std::string& title, std::chrono::milliseconds limit);

}  // namespace core::shell::testing
