// tessaly with its real window on a virtual X server: the window's size, a
// close that waits for the page's last save, and a file dragged onto it from
// another program.

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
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
    for (const char* p : {"Xvfb", "xwininfo", "xprop", "xdotool"})
      if (!core::proc::which(p)) GTEST_SKIP() << p << " is not installed (Debian xvfb, x11-utils and xdotool)";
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

// A file dragged from another program's window (as from a file manager)
// and dropped on the board reaches the page as one event with the file's
// path, decoded from its URI, and the drop point in the window.
TEST_F(TessalyWindow, AFileDroppedOnTheWindowReachesThePageWithItsPathAndPosition) {
  auto window = window_line();
  ASSERT_TRUE(window) << "no window titled Tessaly";
  // xwininfo's line ends with the window's place on the screen: "+<x>+<y>".
  std::smatch at;
  ASSERT_TRUE(std::regex_search(*window, at, std::regex(R"(\+(-?[0-9]+)\+(-?[0-9]+)\s*$)"))) << *window;
  const int left = std::stoi(at[1]), top = std::stoi(at[2]);

  const std::filesystem::path file = env_.home() / "Shots" / "café 1 #2.png";
  ASSERT_TRUE(core::files::create_dirs(file.parent_path()));
  ASSERT_TRUE(core::files::write_atomic(file, "png", 0600));
  ChildProcess page({"/usr/bin/python3", PAGE_EVENTS, port_, token_, "window:file-drop", "1"});
  ASSERT_EQ(page.line(), std::optional<std::string>("ready"));
  // Beside the canvas's window (1400 wide at its left), so the drag starts outside it.
  ChildProcess source({URI_DRAG_SOURCE, "1450", "50", file.string()});
  ASSERT_EQ(source.line(), std::optional<std::string>("ready"));

  auto xdotool = [](std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return core::testing::run_command(args).exit_code;
  };
  // Each step waits for the drag to answer the one before it.
  ASSERT_EQ(xdotool({"mousemove", "1500", "100", "mousedown", "1", "mousemove", "1520", "120"}), 0);
  ASSERT_EQ(source.line(), std::optional<std::string>("dragging"));
  const int x = 700, y = 400;
  ASSERT_EQ(xdotool({"mousemove", std::to_string(x), std::to_string(y)}), 0);
  ASSERT_EQ(source.line(), std::optional<std::string>("accepted"));
  ASSERT_EQ(xdotool({"mouseup", "1"}), 0);

  auto dropped = page.line();
  ASSERT_TRUE(dropped && dropped->starts_with("window:file-drop ")) << dropped.value_or("(no event)");
  EXPECT_EQ(core::json::try_parse(dropped->substr(dropped->find(' ') + 1)),
            core::json::Json({{"paths", {file.string()}}, {"position", {{"x", x - left}, {"y", y - top}}}}));
  EXPECT_EQ(source.wait(), 0) << "the drag did not end";
}

}  // namespace
