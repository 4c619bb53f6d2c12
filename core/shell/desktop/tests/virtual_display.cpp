#include "core/shell/desktop/tests/virtual_display.hpp"

#include <cstdlib>
#include <sstream>
#include <thread>

#include "core/testing/command.hpp"

namespace core::shell::testing {

VirtualDisplay::VirtualDisplay(const std::string& screen) {
  // Xvfb picks a free display and writes its number to the given descriptor.
  xvfb_ = std::make_unique<core::testing::ChildProcess>(
      std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"});
  auto number = xvfb_->line();
  if (!number || number->empty()) return;
  if (const char* before = std::getenv("DISPLAY")) saved_display_ = before;
  ::setenv("DISPLAY", (":" + *number).c_str(), 1);
  // Software rendering: the virtual server has no GPU.
  ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
  started_ = true;
}

VirtualDisplay::~VirtualDisplay() {
  if (!started_) return;
  if (saved_display_)
    ::setenv("DISPLAY", saved_display_->c_str(), 1);
  else
    ::unsetenv("DISPLAY");
  ::unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
}

std::optional<std::string> listed_window(const std::string& title, std::chrono::milliseconds limit) {
  // The title stands quoted before the class ("Title": ("name" "Class")), so
  // a toolkit's leader window, whose class alone carries the name, is passed over.
  const std::string mark = "\"" + title + "\": (";
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    auto tree = core::testing::run_command({"xwininfo", "-root", "-tree"});
    std::istringstream lines(tree.out);
    for (std::string l; std::getline(lines, l);)
      if (l.find(mark) != std::string::npos) return l;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

}  // namespace core::shell::testing
