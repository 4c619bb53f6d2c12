// neurovel --headless shipped without postgres.tar.gz in its resources and
// with no PostgreSQL unpacked under its data directory: the start-up says
// what is missing at each step and goes on, and the memory server it starts
// answers the page's commands all the same, telling it the database is not
// reached. In namespaces of its own (network and pids) on a home of its
// own: the start ends every other memory server it can see, and tests
// beside it run theirs from the same program file.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>

#include "core/testing/eventually.hpp"
#include "core/testing/fifo.hpp"
#include "core/testing/pg_namespace.hpp"
#include "core/testing/running_app.hpp"
#include "core/testing/temp_env.hpp"
#include "memory/tests/shipped_app.hpp"
#include "sidecar-kit/config.hpp"
#include "sidecar-kit/profile.hpp"

namespace neurovel::testing {
namespace {

using core::json::Json;
using namespace std::chrono_literals;

TEST(NeurovelHeadless, WithoutItsTarballTheStartGoesOnAndTheServerAnswers) {
  auto inside = core::testing::enter_pg_namespace();
  ASSERT_TRUE(inside) << inside.error().message();
  core::testing::IsolatedEnv env;
  auto program = ship_app(env.root() / "app", std::nullopt);
  ASSERT_TRUE(program) << program.error().message();
  core::testing::RunningApp app({program->string(), "--headless"});
  ASSERT_TRUE(app.ready());
  core::testing::RunningApp::Reply health;
  EXPECT_TRUE(core::testing::eventually([&] {
    health = app.call("get_health");
    return health.body.is_object() && health.body.value("database", "") == "not reached";
  })) << health.body.dump();
  const auto& lines = app.lines();
  const auto has = [&](const std::string& prefix) {
    return std::ranges::any_of(lines, [&](const std::string& l) { return l.starts_with(prefix); });
  };
  EXPECT_TRUE(has("[postgres] extract error: Postgres tarball not found at \"" + (env.root() / "app").string() +
                  "/resources/postgres.tar.gz\". Run scripts/setup_postgres.sh first."))
      << ::testing::PrintToString(lines);
  // No initdb to run, then no server to start: each said, the start goes on.
  EXPECT_TRUE(has("[postgres] init error: "));
  EXPECT_TRUE(has("[postgres] start error: "));
  EXPECT_FALSE(has("[postgres] Running first-run database bootstrap"));
  EXPECT_FALSE(has("[postgres] bootstrap error: "));
  // The server's own answer, whatever it says of the database, reaches the page.
  auto listed = app.call("get_memories");
  EXPECT_EQ(listed.status, 200);
  EXPECT_TRUE(listed.body.is_object()) << listed.body.dump();
  app.signal(SIGTERM);
  EXPECT_EQ(app.wait(20s), 0);
}

// A named pipe planted as config.json held the start (and every getter)
// until a writer came: it now reads as no settings, and the app serves.
TEST(NeurovelHeadless, AConfigFileThatIsANamedPipeHoldsNothingUp) {
  auto inside = core::testing::enter_pg_namespace();
  ASSERT_TRUE(inside) << inside.error().message();
  core::testing::IsolatedEnv env;
  const auto config = sidecar_kit::config::config_file_path(sidecar_kit::neurovel_profile());
  ASSERT_TRUE(core::testing::make_fifo(config));
  auto program = ship_app(env.root() / "app", std::nullopt);
  ASSERT_TRUE(program) << program.error().message();
  core::testing::RunningApp app({program->string(), "--headless"});
  ASSERT_TRUE(app.ready()) << ::testing::PrintToString(app.lines());
  auto answer = app.call("get_config");
  EXPECT_EQ(answer.body, (Json{{"data_dir", (env.home() / "Neurovel").string()}, {"port", 8076}})) << answer.body.dump();
  app.signal(SIGTERM);
  EXPECT_EQ(app.wait(20s), 0);
}

}  // namespace
}  // namespace neurovel::testing
