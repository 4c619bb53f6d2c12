// How neurovel --headless ends, with Debian's PostgreSQL laid out as its
// installation: SIGTERM ends the app and its server but leaves PostgreSQL up
// for the next start to adopt; SIGINT is the orderly exit, which stops the
// server and then PostgreSQL. Either way the app exits with 0. A start that
// fails at the registration ends with its error and leaves PostgreSQL up.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>

#include "core/base/files.hpp"

#include "core/proc/process.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/running_app.hpp"
#include "memory/postgres.hpp"
#include "memory/tests/installed_postgres.hpp"

namespace neurovel::testing {
namespace {

using namespace std::chrono_literals;

using NeurovelExit = InstalledPostgres;

bool postgres_running() {
  auto command = postgres::pg_command("pg_ctl");
  command.argv.insert(command.argv.end(), {"status", "-D", postgres::pg_data_dir().string()});
  auto done = core::proc::run(command);
  return done && done->status.success();
}

TEST_F(NeurovelExit, SigtermLeavesPostgresUpAndSigintStopsIt) {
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
}

// PostgreSQL and the memory server are up when Claude Code's configuration
// turns out not to be JSON: the start ends with that error and stops
// neither on its way out but its own child, the server.
TEST_F(NeurovelExit, AnInvalidClaudeConfigurationEndsTheStartWithPostgresUp) {
  const auto claude_json = env().home() / ".claude.json";
  ASSERT_TRUE(core::files::write_atomic(claude_json, "{\"mcpServers\": ", 0600));
  core::testing::RunningApp app({NEUROVEL_EXE, "--headless"}, "main", 60s);
  ASSERT_TRUE(app.ready());
  EXPECT_EQ(app.wait(30s), 101);
  const auto& lines = app.lines();
  const auto at = [&](const std::string& prefix) {
    return std::ranges::find_if(lines, [&](const std::string& l) { return l.starts_with(prefix); }) - lines.begin();
  };
  const auto end = static_cast<long>(lines.size());
  EXPECT_LT(at("[postgres] Postgres is up on port 5432"), at("[postgres] Bootstrap complete"));
  EXPECT_LT(at("[postgres] Bootstrap complete"), at("Failed to setup app: " + claude_json.string() + ": "));
  EXPECT_LT(at("Failed to setup app: " + claude_json.string() + ": "), end) << ::testing::PrintToString(lines);
  // The memory server was running: its end, as the program went, is told.
  EXPECT_LT(at("[neurovel] server process terminated"), end);
  EXPECT_EQ(core::files::read_file(claude_json).value_or(""), "{\"mcpServers\": ");
  EXPECT_TRUE(postgres_running());
}

}  // namespace
}  // namespace neurovel::testing
