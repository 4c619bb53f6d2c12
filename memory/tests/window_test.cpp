// Neurovel on a virtual X server (neurovel_window.sh): main hidden at start,
// shown by a second launch at 480 x 600 with its page drawn and its size
// fixed, the second launch ending with 0; SIGINT ending the app.

#include <gtest/gtest.h>

#include "core/proc/which.hpp"
#include "core/testing/command.hpp"

namespace {

TEST(NeurovelWindow, ASecondLaunchShowsMainAtItsFixedSize) {
  for (const char* p : {"Xvfb", "xwininfo", "xprop", "xwd", "convert"})
    if (!core::proc::which(p)) GTEST_SKIP() << "needs Xvfb, x11-apps, x11-utils and imagemagick";
  auto r = core::testing::run_command(
      {"bash", NEUROVEL_TESTS_DIR "/neurovel_window.sh", NEUROVEL_EXE, NEUROVEL_SERVER_EXE, NEUROVEL_SHOT_DIR}, {},
      core::testing::Stderr::merge);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out,
            "hidden at start\n"
            "second launch exit 0\n"
            "window 480x600\n"
            "size fixed at 480x600\n"
            "page drawn\n"
            "exit 0\n");
}

}  // namespace
