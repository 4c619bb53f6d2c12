// tessaly with its real window on a virtual X server and a board of one
// dictation card whose chat panel points at a Matrix stand-in on loopback:
// opening the chat tab loads the stand-in's web client in the card's frame,
// which the window's navigation guard lets through as a sub-frame while its
// main frame stays on the bridge.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/base/paths.hpp"
#include "core/proc/which.hpp"
#include "core/shell/desktop/tests/bridge_client.hpp"
#include "core/shell/desktop/tests/virtual_display.hpp"
#include "core/testing/child_process.hpp"
#include "core/testing/command.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/temp_env.hpp"

namespace {

using core::testing::ChildProcess;
using core::testing::run_command;
using namespace std::chrono_literals;

constexpr int kCardX = 40, kCardY = 40;
// The chat tab's place in the window, as the page lays out this board.
constexpr int kTabX = 184, kTabY = 120;

std::string board(int api_port, int element_port) {
  core::json::Json card = {{"id", "m1"}, {"type", "agent-murmelle"}, {"x", kCardX}, {"y", kCardY},
                           {"width", 520}, {"height", 460}, {"name", "murmelle"}, {"projectId", "proj1"},
                           {"tags", core::json::Json::array()}, {"flipped", false},
                           {"matrixHost", "127.0.0.1"}, {"matrixApiPort", api_port},
                           {"matrixElementPort", element_port}};
  core::json::Json state = {{"version", 1}, {"cards", {card}}, {"wires", core::json::Json::array()},
                            {"canvasView", {{"panX", 0}, {"panY", 0}, {"scale", 1}}},
                            {"projects", {{{"id", "proj1"}, {"name", "default"}, {"collapsed", false}, {"color", "cyan"}}}},
                            {"focusedId", "m1"}, {"showNavigator", false}};
  return core::json::compact(state);
}

// "<name> <port>" from the stand-in's first lines.
std::optional<int> port_line(ChildProcess& p, const std::string& name) {
  auto line = p.line();
  if (!line || !line->starts_with(name + " ")) return std::nullopt;
  return std::stoi(line->substr(name.size() + 1));
}

// The web client's requests the stand-in has recorded.
std::vector<core::json::Json> element_requests(int api_port) {
  auto reply = run_command({"curl", "-s", "http://127.0.0.1:" + std::to_string(api_port) + "/_fake/requests"});
  auto all = core::json::try_parse(reply.out);
  std::vector<core::json::Json> out;
  if (all && all->is_array())
    for (const auto& r : *all)
      if (r.value("server", "") == "element") out.push_back(r);
  return out;
}

TEST(ChatFrameWindow, TheChatTabFramesTheLoopbackWebClientInTheRealWindow) {
  for (const char* p : {"Xvfb", "xwininfo", "xdotool", "curl"})
    if (!core::proc::which(p)) GTEST_SKIP() << p << " is not installed (Debian xvfb, x11-utils, xdotool, curl)";
  core::testing::IsolatedEnv env;
  core::shell::testing::VirtualDisplay display("1600x1000x24");
  ASSERT_TRUE(display.started()) << "Xvfb did not start";

  ChildProcess matrix({"/usr/bin/python3", MATRIX_HOMESERVER});
  auto api = port_line(matrix, "api");
  auto element = port_line(matrix, "element");
  ASSERT_TRUE(api && element) << "the Matrix stand-in named no ports";

  const auto data_dir = *core::paths::app_support_dir() / "com.tindleworks.tessaly";
  ASSERT_TRUE(core::files::create_dirs(data_dir));
  ASSERT_TRUE(core::files::write_atomic(data_dir / "canvas_state.json", board(*api, *element), 0600));
  ChildProcess app({TESSALY_EXE});
  auto line = app.line();
  ASSERT_TRUE(line) << "no bridge line";
  auto bridge = core::shell::testing::main_window_bridge(*line);
  ASSERT_TRUE(bridge) << *line;
  auto window = core::shell::testing::listed_window("Tessaly", 20s);
  ASSERT_TRUE(window) << "no window titled Tessaly";
  std::smatch at;
  ASSERT_TRUE(std::regex_search(*window, at, std::regex(R"(\+(-?[0-9]+)\+(-?[0-9]+)\s*$)"))) << *window;
  const int wx = std::stoi(at[1]), wy = std::stoi(at[2]);

  // The page may still be drawing the board: the click is repeated until
  // the frame asks for its page.
  const std::string tab_x = std::to_string(wx + kTabX), tab_y = std::to_string(wy + kTabY);
  ASSERT_TRUE(core::testing::eventually([&] {
    run_command({"xdotool", "mousemove", tab_x, tab_y, "click", "1"});
    return !element_requests(*api).empty();
  })) << "the chat frame never asked for the web client";

  const auto requests = element_requests(*api);
  const auto& page = requests.front();
  EXPECT_EQ(page.value("path", ""), "/");
  EXPECT_EQ(page.value("fetch_dest", ""), "iframe");
  EXPECT_TRUE(page.value("referer", "").starts_with(bridge->base + "/")) << core::json::compact(page);
  // The page ran in the frame: its script reached back to its own server.
  EXPECT_TRUE(core::testing::eventually([&] {
    auto now = element_requests(*api);
    return std::ranges::any_of(now, [](const auto& r) { return r.value("path", "") == "/_fake/shown"; });
  })) << "the web client's script never ran";
}

}  // namespace
