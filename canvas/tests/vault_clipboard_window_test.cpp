// The vault card's copy in the real window on a virtual X server: a field of
// a secret in a vault made through lockmere's own bridge reaches the X
// clipboard, where another program (xclip) reads it.

#include <gtest/gtest.h>

#include <regex>

#include "core/proc/which.hpp"
#include "core/shell/desktop/tests/virtual_display.hpp"
#include "core/testing/child_process.hpp"
#include "core/testing/command.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/ipc_call.hpp"
#include "core/testing/temp_env.hpp"

namespace {

using core::testing::ChildProcess;
using namespace std::chrono_literals;

struct Bridge {
  std::string base, token;
};

// The program's main window line, "ui main http://127.0.0.1:<port>/...#token=<token>".
std::optional<Bridge> bridge_of(ChildProcess& app) {
  static const std::regex form(R"(ui main (http://127\.0\.0\.1:[0-9]+)/\S*#token=([0-9a-f]+))");
  for (int i = 0; i < 20; ++i) {
    auto line = app.line();
    if (!line) return std::nullopt;
    std::smatch m;
    if (std::regex_match(*line, m, form)) return Bridge{m[1], m[2]};
  }
  return std::nullopt;
}

void ok(const Bridge& b, const std::string& command, const std::string& body) {
  auto reply = core::testing::post_ipc(b.base, b.token, command, body);
  ASSERT_EQ(reply.status, 200) << command << ": " << reply.body;
}

TEST(VaultClipboardWindow, ACopiedFieldReachesTheXClipboard) {
  for (const char* p : {"Xvfb", "xclip"})
    if (!core::proc::which(p)) GTEST_SKIP() << p << " is not installed (Debian xvfb, xclip)";
  core::testing::IsolatedEnv env;
  core::shell::testing::VirtualDisplay display("1600x1000x24");
  ASSERT_TRUE(display.started()) << "Xvfb did not start";

  ChildProcess vault({LOCKMERE_EXE, "--headless"});
  auto v = bridge_of(vault);
  ASSERT_TRUE(v) << "no lockmere bridge line";
  ok(*v, "unlock_vault", R"({"password":"correct horse battery"})");
  ok(*v, "add_secret", R"({"name":"github","kind":"ApiKey","fields":{"token":"ghp_window_1"},"tags":[],)"
                       R"("aiAccessible":false,"notes":""})");
  ok(*v, "lock_vault", "{}");

  ChildProcess canvas({TESSALY_EXE});
  auto c = bridge_of(canvas);
  ASSERT_TRUE(c) << "no tessaly bridge line";
  ok(*c, "lockmere_unlock", R"({"password":"correct horse battery"})");
  ok(*c, "lockmere_copy_field", R"({"name":"github","field":"token"})");
  EXPECT_TRUE(core::testing::eventually(
      [] { return core::testing::run_command({"xclip", "-o", "-selection", "clipboard"}).out == "ghp_window_1"; }));
}

}  // namespace
