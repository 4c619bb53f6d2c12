#pragma once
// GTK on a virtual X server, for one fixture in a test program: GTK keeps
// its display connection for the life of the process and ends the process
// when that server goes.

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/testing/child_process.hpp"
#include "core/testing/command.hpp"

namespace core::os {

class GtkOnXvfb : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (core::testing::run_command({"sh", "-c", "command -v Xvfb"}).exit_code != 0) return;
    xvfb_ = new core::testing::ChildProcess(
        {"Xvfb", "-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
    if (auto number = xvfb_->line()) {
      ::setenv("DISPLAY", (":" + *number).c_str(), 1);
      gtk_ready_ = gtk_init_check(nullptr, nullptr);
    }
  }
  static void TearDownTestSuite() {
    delete xvfb_;
    xvfb_ = nullptr;
  }

  void SetUp() override {
    if (!xvfb_) GTEST_SKIP() << "Xvfb is not installed (Debian xvfb)";
    ASSERT_TRUE(gtk_ready_) << "GTK could not open the virtual display";
  }

  static inline core::testing::ChildProcess* xvfb_ = nullptr;
  static inline bool gtk_ready_ = false;
};

}  // namespace core::os
