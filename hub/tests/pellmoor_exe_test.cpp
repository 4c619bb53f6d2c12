// The pellmoor executable, run in a private network namespace with real clients.

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/proc/which.hpp"
#include "core/testing/command.hpp"

namespace {

struct Run {
  int status;
  std::string out;
};

Run run_script(const std::string& mode) {
  auto done = core::testing::run_command({"bash", PELLMOOR_NETNS_SCRIPT, PELLMOOR_EXE, mode}, {},
                                         core::testing::Stderr::merge);
  return {done.exit_code, std::move(done.out)};
}

bool on_path(std::initializer_list<const char*> programs) {
  for (const char* p : programs)
    if (!core::proc::which(p)) return false;
  return true;
}

struct Scenario {
  const char* name;
  const char* mode;  // of pellmoor_netns.sh
  const char* out;   // what the script prints
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.mode; }

class PellmoorExecutable : public ::testing::TestWithParam<Scenario> {};

TEST_P(PellmoorExecutable, Scenario) {
  const auto& c = GetParam();
  if (std::string_view(c.mode) == "window" && !on_path({"Xvfb", "xwininfo", "xwd", "convert"}))
    GTEST_SKIP() << "needs Xvfb, x11-apps and imagemagick";
  auto r = run_script(c.mode);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, c.out);
}

const Scenario scenarios[] = {
    {"ServesEventsToTheLiveStream", "serve",
     "{\"id\":1,\"ok\":true}\n"
     "{\"type\":\"event\",\"data\":{\"id\":1,\"source_app\":\"cli\",\"session_id\":\"s\","
     "\"hook_event_type\":\"Stop\",\"payload\":{\"a\":1,\"b\":2},\"timestamp\":7}}\n"
     "exit 0\n"},
    {"TakenApiPortLeavesTheOtherServers", "port-taken",
     "otlp 404\n"
     "[pellmoor] Events API bind 0.0.0.0:4001: Address already in use\n"
     "exit 0\n"},
    // Headless, the console's embedded page and its commands are still served on the bridge;
    // the window starts hidden and a second launch brings it forward.
    {"ServesTheConsoleBridgeAndTakesOverASecondLaunch", "bridge",
     "ui main http://127.0.0.1:PORT/index.html#token=TOKEN\n"
     "page 200\n"
     "{\"agent_ports\":{\"Lockmere\":5004,\"Murmelle\":5003,\"Neurovel\":8076,\"Tessaly\":4000,"
     "\"Thinkrel\":8002}}\n"
     "false\n"
     "Lockmere=unhealthy/offline :5004 Thinkrel=unhealthy/offline :8002 Neurovel=unhealthy/offline :8076 "
     "Termvale=unhealthy/no stream Murmelle=unhealthy/offline :5003 Tessaly=unhealthy/offline :4000\n"
     "second launch exit 0\n"
     "true\n"
     "true\n"
     "exit 0\n"},
    // On a virtual X server the console is a real window: hidden at start, shown
    // by a second launch at its fixed size, with the embedded page drawn in it.
    {"OpensItsConsoleWindowOnADisplay", "window", "hidden at start\nwindow 680x580\npage drawn\nexit 0\n"},
    // The block's values, read by bash, are what the intake accepts; the
    // session file holds the seven variables until the block is removed.
    {"PointsTheLoginShellAtTheIntake", "shell-block",
     "\"Configured \u2014 OTLP env vars \u2192 127.0.0.1:4318 \u2014 restart shell to apply\"\n"
     "bashrc 600\n"
     "session file 7\n"
     "otlp 200\n"
     "[\"shell.block.check\"]\n"
     "\"Unconfigured \u2014 OTLP env vars removed\"\n"
     "bashrc 0 bytes, session file 0\n"
     "exit 0\n"},
    // Warned once; the files go to ./data and the servers start.
    {"FallsBackToDotDataWithoutAHome", "no-data-dir", "1\nexit 0\n"},
    {"EndsWith101WhenTheIdentityCannotBeMade", "tls-fail", "exit 101\nTLS init failed\n"},
    // The servers stop with the runtime: open connections do not hold the end.
    {"StopsInOrderWithConnectionsOpen", "stop", "exit 0\nstream ended\n"},
};

INSTANTIATE_TEST_SUITE_P(Modes, PellmoorExecutable, ::testing::ValuesIn(scenarios),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
