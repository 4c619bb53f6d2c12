// The lockmere executable, run in a private network namespace with a
// temporary home and driven by real clients: curl, the bridge's command
// path, and the MCP SDK's client through lockmere-mcp.

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>

#include "core/proc/which.hpp"
#include "core/testing/command.hpp"

namespace {

struct Scenario {
  const char* name;
  const char* mode;  // of lockmere_netns.sh
  const char* out;   // what the script prints
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.mode; }

class LockmereExecutable : public ::testing::TestWithParam<Scenario> {};

bool on_path(std::initializer_list<const char*> programs) {
  for (const char* p : programs)
    if (!core::proc::which(p)) return false;
  return true;
}

TEST_P(LockmereExecutable, Scenario) {
  const auto& c = GetParam();
  if (std::string_view(c.mode) == "window" && !on_path({"Xvfb", "xwininfo", "xprop"}))
    GTEST_SKIP() << "needs Xvfb and x11-utils";
  auto r = core::testing::run_command({"bash", LOCKMERE_NETNS_SCRIPT, LOCKMERE_EXE, MCP_CLIENT_DIR, c.mode}, {},
                                      core::testing::Stderr::merge);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out, c.out);
}

// Without a hub both readings of its configuration say so, and the vault runs on.
const std::string kHubLines =
    "[lockmere/hub] Pellmoor not configured: Pellmoor config not found at $WORK/data/pellmoor/tls/client_config.json: "
    "No such file or directory\n"
    "[lockmere/telemetry] Pellmoor not configured (Pellmoor config not found at "
    "$WORK/data/pellmoor/tls/client_config.json: No such file or directory), OTLP disabled\n";
const std::string kHealthLines =
    "[lockmere/health] Generated TLS cert in $WORK/data/com.tindleworks.lockmere/tls\n"
    "[lockmere/health] Generated new bearer token\n";
const std::string kStartLines = kHubLines + kHealthLines;
// Only a window on screen has a window effect to report missing.
const std::string kWindowStartLines =
    kHubLines + "[lockmere] vibrancy unavailable (macOS version mismatch?): the effect is only supported on macOS\n" +
    kHealthLines;

const std::string serve_out = std::string(
    "{\"app\":\"Lockmere\",\"status\":\"ok\",\"suite\":\"Belmorix\",\"timestamp\":T,\"vendor\":\"Tindleworks\"}\n"
    "600 client_config.json\n600 server.crt\n600 server.key\n600 token\n"
    // Locked at start; unlocking creates the vault; filled through the commands.
    "true\nnull\ngithub/human/true\nbank/human/false\nbank/human/false github/human/true\n"
    "second launch exit 0\n"
    // The agent sees and reads the AI-accessible secret only.
    "\"[\\n  {\\n    \\\"kind\\\": \\\"ApiKey\\\",\\n    \\\"name\\\": \\\"github\\\",\\n    \\\"origin\\\": "
    "\\\"human\\\",\\n    \\\"projects\\\": []\\n  }\\n]\"\n"
    "\"{\\n  \\\"value\\\": \\\"ghp_1\\\"\\n}\"\n"
    "\"Error: Secret 'bank' is not AI-accessible\"\n"
    "github mcp_read mcp\n"
    // Registered for Claude Code: python3 runs the launcher, which becomes lockmere-mcp.
    "null\n/usr/bin/python3 $WORK/data/com.tindleworks.lockmere/mcp_proxy.py\n"
    "lockmere: /usr/bin/python3 $WORK/data/com.tindleworks.lockmere/mcp_proxy.py - \u2714 Connected\n"
    "lockmere-mcp github\nnull\n"
    // Claude Code's own state and the user's other server outlive the remove.
    "{\"other\": {\"command\": \"x\"}} 3 True\n"
    "exit 0\n") + kStartLines + "[lockmere/health] Listening on https://127.0.0.1:5004\n";

const std::string port_taken_out = std::string("null\n{\"ok\":true,\"data\":{\"locked\":false}}\nexit 0\n") + kStartLines +
                                   "[lockmere/health] bind 127.0.0.1:5004: Address already in use\n";

const std::string window_out = std::string("window 1100x720\nprogram specified minimum size: 900 by 600\nexit 0\n") +
                               kWindowStartLines + "[lockmere/health] Listening on https://127.0.0.1:5004\n";

const Scenario scenarios[] = {
    {"ServesTheBridgeHealthAndAnAgentThroughLockmereMcp", "serve", serve_out.c_str()},
    // Without the health server the vault runs on: commands and sockets serve.
    {"TakenHealthPortLeavesTheVaultServing", "port-taken", port_taken_out.c_str()},
    {"EndsWith101WhenTheVaultCannotBeOpened", "vault-fail",
     "exit 101\nFailed to setup app: Failed to open vault: IO error: Not a directory\n"},
    {"EndsWith101WithoutAHome", "no-home", "exit 101\nFailed to setup app: No home dir\n"},
    {"OpensItsWindowAtItsSizeOnADisplay", "window", window_out.c_str()},
};

INSTANTIATE_TEST_SUITE_P(Modes, LockmereExecutable, ::testing::ValuesIn(scenarios),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
