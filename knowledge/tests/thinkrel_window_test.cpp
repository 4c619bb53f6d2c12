// Thinkrel on a virtual X server (thinkrel_window.sh): hidden at start with
// its tray icon, shown by a second launch at 1050 x 680 with its page drawn,
// hidden by a close while its server answers on, and SIGTERM ending both.

#include <gtest/gtest.h>

#include "core/proc/which.hpp"
#include "core/testing/command.hpp"

namespace {

TEST(ThinkrelWindow, HiddenAtStartShownBySecondLaunchHiddenByCloseWithTheServerRunning) {
  for (const char* p : {"Xvfb", "xwininfo", "xwd", "convert", "curl"})
    if (!core::proc::which(p)) GTEST_SKIP() << "needs Xvfb, x11-apps, imagemagick and curl";
  auto r = core::testing::run_command({"bash", THINKREL_WINDOW_SCRIPT, THINKREL_BIN_EXE, THINKREL_SHOT_DIR}, {},
                                      core::testing::Stderr::merge);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out,
            "server answering\n"
            "hidden at start\n"
            "tray icon shown\n"
            "second launch exit 0\n"
            "window 1050x680\n"
            "page drawn\n"
            "hidden after close\n"
            "app running\n"
            "server answering\n"
            "exit 0\n"
            "server stopped\n");
}

}  // namespace
