// tessaly with its real window on a virtual X server: the window's size, and
// a close that waits for the page's last save.

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "core/base/files.hpp"
#include "core/base/paths.hpp"
#include "core/proc/which.hpp"
#include "core/shell/desktop/tests/virtual_display.hpp"
#include "core/shell/desktop/tests/x_client.hpp"
#include "core/testing/child_process.hpp"
#include "core/testing/command.hpp"
#include "core/testing/temp_env.hpp"

namespace {

using core::testing::ChildProcess;
using namespace std::chrono_literals;

class TessalyWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* p : {"Xvfb", "xwininfo", "xprop"})
      if (!core::proc::which(p)) GTEST_SKIP() << p << " is not installed (Debian xvfb and x11-utils)";
    display_ = std::make_unique<core::shell::testing::VirtualDisplay>("1600x1000x24");
    ASSERT_TRUE(display_->started()) << "Xvfb did not start";
    if (const char* wait = close_wait()) {
      ::setenv("TESSALY_CLOSE_WAIT_MS", wait, 1);
    } else {
      ::unsetenv("TESSALY_CLOSE_WAIT_MS");
    }
    app_ = std::make_unique<ChildProcess>(std::vector<std::string>{TESSALY_EXE});
    auto line = app_->line();
    ASSERT_TRUE(line) << "no bridge line";
    static const std::regex form(R"(ui main http://127\.0\.0\.1:([0-9]+)/index\.html#token=([0-9a-f]+))");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(*line, m, form)) << *line;
    port_ = m[1];
    token_ = m[2];
  }

  // How long the closing window waits for its page (milliseconds); none: the program's own.
  virtual const char* close_wait() const { return nullptr; }

  std::optional<std::string> window_line() { return core::shell::testing::listed_window("Tessaly", 20s); }

  std::filesystem::path board_file() const {
    return *core::paths::app_support_dir() / "com.tindleworks.tessaly" / "canvas_state.json";
  }

  core::testing::IsolatedEnv env_;
  std::unique_ptr<core::shell::testing::VirtualDisplay> display_;
  std::unique_ptr<ChildProcess> app_;
  std::string port_, token_;
};

// A page on a loaded machine may answer later than the program's own wait.
class TessalyWindowWithPage : public TessalyWindow {
 protected:
  const char* close_wait() const override { return "20000"; }
};

TEST_F(TessalyWindowWithPage, OpensAtItsSizeAndClosesAfterThePagesLastSave) {
  auto window = window_line();
  ASSERT_TRUE(window) << "no window titled Tessaly";
  EXPECT_NE(window->find("1400x900"), std::string::npos) << *window;
  // What the window manager is told it may not shrink it below.
  auto hints = core::testing::run_command({"xprop", "-name", "Tessaly", "WM_NORMAL_HINTS"});
  EXPECT_NE(hints.out.find("program specified minimum size: 800 by 600"), std::string::npos) << hints.out;

  const std::string board = "{\"cards\":[{\"id\":\"n1\",\"text\":\"last words\"}]}";
  ChildProcess page({"/usr/bin/python3", PAGE_STAND_IN, port_, token_, board});
  EXPECT_EQ(page.line(), std::optional<std::string>("ready"));
  ASSERT_TRUE(core::shell::testing::ask_to_close("Tessaly"));
  EXPECT_EQ(page.line(), std::optional<std::string>("saved null"));
  EXPECT_EQ(app_->wait(15s), 0);
  auto saved = core::files::read_file(board_file());
  ASSERT_TRUE(saved) << saved.error().chain();
  EXPECT_EQ(*saved, board);
}

// Without a page to answer, the window still goes, after a short wait.
TEST_F(TessalyWindow, ClosesWithoutAPageToAnswer) {
  ASSERT_TRUE(window_line());
  ASSERT_TRUE(core::shell::testing::ask_to_close("Tessaly"));
  EXPECT_EQ(app_->wait(15s), 0);
  EXPECT_FALSE(std::filesystem::exists(board_file()));
}

}  // namespace
