#pragma once
// The main loop as GTK's: tasks run between the window's redraws.

#include "installer/main_loop.hpp"

namespace belmorix_installer {

class GtkLoop final : public MainLoop {
 public:
  void post(std::function<void()> task) override;
  void after(std::chrono::milliseconds delay, std::function<void()> task) override;
};

}  // namespace belmorix_installer
