// tessaly with its real window on a virtual X server and a board of one
// terminal card: a right click on the card opens the native menu, whose
// Paste types what the X clipboard holds (text, a copied file's path, a
// copied image saved as a file) into the card's shell, whose Copy puts the
// selection on the clipboard, and whose Clear reaches the page.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/base64.hpp"
#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/base/paths.hpp"
#include "core/base/png.hpp"
#include "core/proc/which.hpp"
#include "core/shell/desktop/tests/bridge_client.hpp"
#include "core/shell/desktop/tests/virtual_display.hpp"
#include "core/testing/child_process.hpp"
#include "core/testing/command.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/temp_env.hpp"

namespace {

using core::testing::ChildProcess;
using core::testing::eventually;
using core::testing::run_command;
using namespace std::chrono_literals;

constexpr const char* kBoard = R"({"version":1,"cards":[{"id":"t1","type":"terminal","x":40,"y":40,
"width":640,"height":480,"name":"shell 1","projectId":"proj1","tags":[],"flipped":false,"modules":{
"neurovel":false,"murmelle":false,"lockmere":false,"gwk":false,"tasperune":false,"quillomar":false}}],
"wires":[],"canvasView":{"panX":0,"panY":0,"scale":1},"projects":[{"id":"proj1","name":"default",
"collapsed":false,"color":"cyan"}],"focusedId":"t1","showNavigator":false})";

bool xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  return run_command(args).exit_code == 0;
}

class TerminalMenuWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* p : {"Xvfb", "xwininfo", "xdotool", "xclip"})
      if (!core::proc::which(p)) GTEST_SKIP() << p << " is not installed (Debian xvfb, x11-utils, xdotool, xclip)";
    display_ = std::make_unique<core::shell::testing::VirtualDisplay>("1600x1000x24");
    ASSERT_TRUE(display_->started()) << "Xvfb did not start";
    const auto data_dir = *core::paths::app_support_dir() / "com.tindleworks.tessaly";
    ASSERT_TRUE(core::files::create_dirs(data_dir));
    ASSERT_TRUE(core::files::write_atomic(data_dir / "canvas_state.json", kBoard, 0600));
    // A prompt of our own, whatever the machine's profile sets.
    ASSERT_TRUE(core::files::write_atomic(env_.home() / ".bash_profile", "PS1='term$ '\n", 0600));
    app_ = std::make_unique<ChildProcess>(std::vector<std::string>{TESSALY_EXE});
    auto line = app_->line();
    ASSERT_TRUE(line) << "no bridge line";
    auto bridge = core::shell::testing::main_window_bridge(*line);
    ASSERT_TRUE(bridge) << *line;
    bridge_ = *bridge;
    auto window = core::shell::testing::listed_window("Tessaly", 20s);
    ASSERT_TRUE(window) << "no window titled Tessaly";
    // xwininfo's line ends with the window's place on the screen: "+<x>+<y>".
    std::smatch at;
    ASSERT_TRUE(std::regex_search(*window, at, std::regex(R"(\+(-?[0-9]+)\+(-?[0-9]+)\s*$)"))) << *window;
    // Inside the card's body, below its title bar.
    x_ = std::stoi(at[1]) + 360;
    y_ = std::stoi(at[2]) + 300;
    ASSERT_TRUE(eventually([&] { return pane_text().find("term$ ") != std::string::npos; }))
        << "the card's shell never prompted: " << pane_text();
  }

  std::string call(const std::string& command, const core::json::Json& args) {
    auto reply = core::shell::testing::call_command(bridge_, command, core::json::compact(args));
    EXPECT_EQ(reply.status, 200) << command << ": " << reply.body;
    return reply.body;
  }

  // What the card's shell has printed (its echo of typed input included),
  // without the control sequences of its line editor's redrawing.
  std::string pane_text() {
    auto answer = core::json::try_parse(call("get_pane_buffer", {{"id", "t1"}}));
    if (!answer || !answer->is_string()) return {};
    static const std::regex control("\x1b\\[[0-9;?]*[A-Za-z~]|\r");
    return std::regex_replace(core::base64::decode(answer->get<std::string>()).value_or(""), control, "");
  }

  // xclip owns the X clipboard, offering `bytes` as `target`, until another
  // owner takes it or the test ends.
  void offer(const std::string& target, std::string_view bytes) {
    const auto file = env_.root() / "offered";
    ASSERT_TRUE(core::files::write_atomic(file, bytes, 0600));
    clip_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i", file.string()},
        core::testing::Stdin::inherit, core::testing::Stderr::merge);
    ASSERT_EQ(clip_->line(), std::optional<std::string>("Waiting for selection requests, Control-C to quit"));
  }

  // A menu of the program on screen with its corner at the pointer.
  bool menu_shown() const {
    const std::regex at("^\\s*(0x[0-9a-f]+) \"tessaly\": \\(\"tessaly\" \"Tessaly\"\\)\\s+[0-9]+x[0-9]+\\+" +
                        std::to_string(x_) + "\\+" + std::to_string(y_) + "\\s");
    auto tree = run_command({"xwininfo", "-root", "-tree"});
    std::istringstream lines(tree.out);
    std::smatch m;
    for (std::string l; std::getline(lines, l);)
      if (std::regex_search(l, m, at) && run_command({"xwininfo", "-id", m.str(1)}).out.find("IsViewable") != std::string::npos)
        return true;
    return false;
  }

  // The menu opens at the pointer.
  void point_at_card() { ASSERT_TRUE(xdotool({"mousemove", std::to_string(x_), std::to_string(y_)})); }

  // Once the menu is up, its item is picked by keyboard: Down is the first, Up the last.
  void pick(const std::string& key) {
    ASSERT_TRUE(eventually([&] { return menu_shown(); })) << "no menu at the pointer";
    ASSERT_TRUE(xdotool({"key", key, "Return"}));
  }

  void right_click_and_pick(const std::string& key) {
    point_at_card();
    ASSERT_TRUE(xdotool({"click", "3"}));
    pick(key);
  }

  void expect_typed(const std::string& text) {
    EXPECT_TRUE(eventually([&] { return pane_text().find(text) != std::string::npos; }))
        << "not typed: " << text << "\nin: " << pane_text();
  }

  core::testing::IsolatedEnv env_;
  core::testing::ScopedEnvVar shell_{"SHELL", "/bin/bash"};
  std::unique_ptr<core::shell::testing::VirtualDisplay> display_;
  std::unique_ptr<ChildProcess> app_;
  std::unique_ptr<ChildProcess> clip_;
  core::shell::testing::BridgeAddress bridge_;
  int x_ = 0, y_ = 0;
};

TEST_F(TerminalMenuWindow, PasteTypesTheClipboardsTextIntoTheCardAndClearReachesThePage) {
  offer("UTF8_STRING", "echo from-the-clipboard");
  right_click_and_pick("Down");
  expect_typed("echo from-the-clipboard");

  ChildProcess page({"/usr/bin/python3", PAGE_EVENTS, bridge_.base.substr(bridge_.base.rfind(':') + 1), bridge_.token,
                     "terminal:clear", "1"});
  ASSERT_EQ(page.line(), std::optional<std::string>("ready"));
  right_click_and_pick("Up");
  EXPECT_EQ(page.line(), std::optional<std::string>(R"(terminal:clear {"pane_id":"t1"})"));
}

TEST_F(TerminalMenuWindow, CopyPutsTheRequestedSelectionOnTheClipboard) {
  point_at_card();
  call("show_terminal_context_menu", {{"paneId", "t1"}, {"selection", "chosen words"}});
  pick("Down");
  EXPECT_TRUE(eventually([] { return run_command({"xclip", "-o", "-selection", "clipboard"}).out == "chosen words"; }));
}

TEST_F(TerminalMenuWindow, PasteTypesACopiedFilesPathAndACopiedImageSavedAsAPrivateFile) {
  offer("text/uri-list", "file:///srv/shared/My%20Notes.md\r\n");
  right_click_and_pick("Down");
  expect_typed("/srv/shared/My Notes.md");

  const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 0, 255, 128};
  auto png = core::png::encode_rgba(2, 1, rgba);
  ASSERT_TRUE(png);
  offer("image/png", *png);
  right_click_and_pick("Down");
  const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::regex saved(std::regex_replace(runtime, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                         R"(/tessaly-img-[0-9]+\.png)");
  std::smatch m;
  std::string typed;
  ASSERT_TRUE(eventually([&] { return std::regex_search(typed = pane_text(), m, saved); })) << typed;
  EXPECT_EQ(core::testing::file_mode(m.str()), 0600u);
  auto written = core::files::read_file(m.str());
  ASSERT_TRUE(written);
  EXPECT_EQ(written->substr(1, 3), "PNG");
}

}  // namespace
