// thinkrel beside the real thinkrel-server, as they ship, in a private
// network namespace (the server's port 8002 is fixed): the server it starts
// answers the app's own get_health with the identity the app made, and
// again after restart_server.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "core/base/json.hpp"
#include "core/testing/child_process.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/ipc_call.hpp"
#include "core/testing/private_network.hpp"
#include "core/testing/temp_env.hpp"

namespace {

using core::json::Json;

TEST(ThinkrelWithItsServer, TheServerItStartsAnswersItsHealthCommandBeforeAndAfterARestart) {
  core::testing::IsolatedEnv env;
  core::testing::ScopedEnvVar no_port("PORT", std::nullopt);
  core::testing::TempDir bundle;
  std::filesystem::copy_file(THINKREL_EXE, bundle.path() / "thinkrel");
  std::filesystem::copy_file(THINKREL_SERVER_EXE, bundle.path() / "thinkrel-server");
  core::testing::ChildProcess app({(bundle.path() / "thinkrel").string(), "--headless"});
  std::string base, token;
  for (auto line = app.line(); line; line = app.line()) {
    if (!line->starts_with("ui main ")) continue;
    const std::string url = line->substr(8);
    base = url.substr(0, url.find('/', url.find("//") + 2));
    token = url.substr(url.find("#token=") + 7);
    break;
  }
  ASSERT_FALSE(token.empty());
  auto health = [&] {
    auto r = core::testing::post_ipc(base, token, "get_health");
    auto body = core::json::try_parse(r.body);
    return r.status == 200 && body && body->is_object() && body->value("status", "") == "ok";
  };
  EXPECT_TRUE(core::testing::eventually(health));
  auto restarted = core::testing::post_ipc(base, token, "restart_server");
  EXPECT_EQ(restarted.status, 200) << restarted.body;
  EXPECT_EQ(restarted.body, "null");
  EXPECT_TRUE(core::testing::eventually(health));
  app.signal(SIGTERM);
  EXPECT_EQ(app.wait(), 0);
}

}  // namespace
