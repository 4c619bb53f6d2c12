// How neurovel --headless ends, with Debian's PostgreSQL laid out as its
// installation: SIGTERM ends the app and its server but leaves PostgreSQL up
// for the next start to adopt; SIGINT is the orderly exit, which stops the
// server and then PostgreSQL. Either way the app exits with 0.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "core/proc/process.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/pg_namespace.hpp"
#include "core/testing/running_app.hpp"
#include "core/testing/temp_env.hpp"
#include "memory/postgres.hpp"
#include "memory/tests/postgres_tree.hpp"

namespace neurovel::testing {
namespace {

using namespace std::chrono_literals;

bool postgres_running() {
  auto command = postgres::pg_command("pg_ctl");
  command.argv.insert(command.argv.end(), {"status", "-D", postgres::pg_data_dir().string()});
  auto done = core::proc::run(command);
  return done && done->status.success();
}

TEST(NeurovelExit, SigtermLeavesPostgresUpAndSigintStopsIt) {
  auto inside = core::testing::enter_pg_namespace();
  ASSERT_TRUE(inside) << inside.error().message();
  core::testing::IsolatedEnv env;
  ASSERT_TRUE(install_debian_postgres(postgres::pg_base_dir()));
  auto cluster = init_cluster();
  ASSERT_TRUE(cluster) << cluster.error().message();
  struct Case {
    int signal;
    bool postgres_after;
  } cases[] = {{SIGTERM, true}, {SIGINT, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal == SIGTERM ? "SIGTERM" : "SIGINT");
    core::testing::RunningApp app({NEUROVEL_EXE, "--headless"}, "main", 60s);
    ASSERT_TRUE(app.ready());
    ASSERT_TRUE(core::testing::eventually([&] { return app.call("get_health").body.value("database", "") == "reached"; }));
    app.signal(c.signal);
    EXPECT_EQ(app.wait(30s), 0);
    EXPECT_EQ(postgres_running(), c.postgres_after);
  }
  (void)postgres::stop();
}

}  // namespace
}  // namespace neurovel::testing
