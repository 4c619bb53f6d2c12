// Another user's PostgreSQL on 127.0.0.1:5432, one that trusts every TCP
// login and even holds a role and database named like the app's, with the
// app's password: neurovel --headless starts no memory server beside it,
// sends it nothing (its log of connections says so), says why on its output
// and through get_health, and refuses the commands that would start a server.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "core/base/files.hpp"
#include "core/pg/connection.hpp"
#include "core/testing/postgres.hpp"
#include "core/testing/running_app.hpp"
#include "core/testing/temp_env.hpp"
#include "memory/tests/shipped_app.hpp"
#include "sidecar-kit/config.hpp"
#include "sidecar-kit/profile.hpp"

namespace neurovel::testing {
namespace {

namespace fs = std::filesystem;
using core::json::Json;
using core::testing::PostgresEnvironment;
using namespace std::chrono_literals;

constexpr const char* kRefusal = "Port 5432 is taken by a PostgreSQL server or program that is not Neurovel's own";

core::pg::Connection superuser(const std::string& db = "postgres") {
  return *core::pg::Connection::open(PostgresEnvironment::server().superuser_conninfo(db));
}

// The logins the foreign server saw, one line each.
std::string logins() {
  auto log = core::files::read_file(PostgresEnvironment::server().dir() / "postgres.log");
  std::string seen;
  if (!log) return seen;
  for (std::size_t at = 0; (at = log->find("connection authorized: ", at)) != std::string::npos; ++at)
    seen += log->substr(at, log->find('\n', at) - at) + "\n";
  return seen;
}

bool memory_server_running() {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::error_code error;
    if (fs::read_symlink(entry.path() / "exe", error).filename() == "neurovel-server") return true;
  }
  return false;
}

TEST(ForeignPort, ItsPostgresHearsNothingAndNoServerStarts) {
  {
    auto admin = superuser();
    ASSERT_TRUE(admin.execute("ALTER SYSTEM SET log_connections = on"));
    ASSERT_TRUE(admin.execute("SELECT pg_reload_conf()"));
  }
  const std::string before = logins();
  core::testing::IsolatedEnv env;
  const auto& profile = sidecar_kit::neurovel_profile();
  ASSERT_TRUE(sidecar_kit::config::write_config(
      profile, {{"database_password", core::testing::kTestDatabasePassword},
                {"port", 18876},
                {"data_dir", (env.home() / "Neurovel").string()}}));
  auto program = ship_app(env.root() / "app", std::nullopt);
  ASSERT_TRUE(program) << program.error().message();

  core::testing::RunningApp app({program->string(), "--headless"}, "main", 60s);
  ASSERT_TRUE(app.ready());
  EXPECT_TRUE(app.printed_starting("[neurovel] server not started: " + std::string(kRefusal)))
      << ::testing::PrintToString(app.lines());
  EXPECT_TRUE(app.printed_starting("[postgres] start error: " + std::string(kRefusal)));

  struct Refused {
    const char* command;
    Json args;
  } refused[] = {
      {"get_health", Json::object()},
      {"restart_server", Json::object()},
      {"save_config", {{"port", 18876}}},
      {"import_database", {{"path", (env.home() / "dump.sql").string()}}},
  };
  ASSERT_TRUE(core::files::write_atomic(env.home() / "dump.sql", "SELECT 1;\n", 0600));
  for (const auto& [command, args] : refused) {
    SCOPED_TRACE(command);
    auto reply = app.call(command, args);
    EXPECT_NE(reply.status, 200) << reply.body.dump();
    EXPECT_NE(reply.body.dump().find(kRefusal), std::string::npos) << reply.body.dump();
  }
  auto exported = app.call("export_database", {{"path", (env.home() / "out.sql").string()}});
  EXPECT_NE(exported.status, 200) << exported.body.dump();
  EXPECT_FALSE(fs::exists(env.home() / "out.sql"));

  EXPECT_FALSE(memory_server_running());
  app.signal(SIGINT);
  EXPECT_EQ(app.wait(30s), 0);

  // Not one login of the app's role, and nothing made in its database.
  const std::string seen = logins().substr(before.size());
  EXPECT_EQ(seen.find("user=neurovel"), std::string::npos) << seen;
  auto rows = superuser("neurovel").query("SELECT to_regclass('public.captures') IS NULL");
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->text(0, 0), "t");
  // The foreign server is still up and nobody stopped it.
  EXPECT_TRUE(core::pg::Connection::open(PostgresEnvironment::server().superuser_conninfo()));
}

}  // namespace
}  // namespace neurovel::testing
