// neurovel --headless as it ships: the program and its server in one folder,
// postgres.tar.gz (made by scripts/setup_postgres.sh from Debian's
// postgresql-15) in the resources folder beside it, and an empty home. The
// first launch unpacks, initialises and starts its own PostgreSQL and serves
// from it; a later one finds everything in place. In the private
// namespaces, so that its PostgreSQL is nobody else's.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/testing/command.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/pg_namespace.hpp"
#include "core/testing/running_app.hpp"
#include "core/testing/temp_env.hpp"
#include "memory/postgres.hpp"

namespace neurovel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(NeurovelFirstLaunch, UnpacksInitialisesAndServesThenFindsItAllInPlace) {
  auto inside = core::testing::enter_pg_namespace();
  ASSERT_TRUE(inside) << inside.error().message();
  core::testing::IsolatedEnv env;
  const fs::path shipped = env.root() / "app";
  fs::create_directories(shipped / "bin");
  fs::copy_file(NEUROVEL_EXE, shipped / "bin/neurovel");
  fs::copy_file(NEUROVEL_SERVER_EXE, shipped / "bin/neurovel-server");
  const auto made = core::testing::run_command(
      {NEUROVEL_TESTS_DIR "/../../scripts/setup_postgres.sh", (shipped / "resources").string()});
  ASSERT_EQ(made.exit_code, 0) << made.out;

  const std::string base = "\"" + postgres::pg_base_dir().string() + "\"";
  const std::string tarball = "\"" + (shipped / "resources/postgres.tar.gz").string() + "\"";
  const std::string cluster = "\"" + postgres::pg_data_dir().string() + "\"";
  struct Case {
    std::string name;
    std::vector<std::string> in_order;
  } cases[] = {
      {"first",
       {"[tls] generating new credentials\xE2\x80\xA6",
        "[postgres] Extracting binaries from " + tarball + " to \"" + postgres::pg_base_dir().parent_path().string() +
            "\"",
        "[postgres] Extraction complete", "[postgres] Initializing data directory at " + cluster,
        "[postgres] initdb succeeded",
        "[postgres] pgvector extension files not found at \"" + (postgres::pg_base_dir() / "extension").string() +
            "\" — skipping install. Run the CI build script to populate bundled extensions.",
        "[postgres] Starting Postgres...", "[postgres] Postgres is up on port 5432"}},
      {"later",
       {"[tls] credentials already present, skipping generation", "[postgres] Binaries already extracted at " + base,
        "[postgres] Data directory already initialized", "[postgres] Starting Postgres...",
        "[postgres] Postgres is up on port 5432"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    core::testing::RunningApp app({(shipped / "bin/neurovel").string(), "--headless"}, "main", 60s);
    ASSERT_TRUE(app.ready());
    EXPECT_TRUE(core::testing::eventually(
        [&] { return app.call("get_health").body.value("database", "") == "reached"; }));
    const auto& lines = app.lines();
    auto at = lines.begin();
    for (const auto& expected : c.in_order) {
      at = std::find(at, lines.end(), expected);
      EXPECT_NE(at, lines.end()) << expected << "\n" << ::testing::PrintToString(lines);
      if (at == lines.end()) break;
    }
    for (const auto& line : lines) EXPECT_EQ(line.find(" error: "), std::string::npos) << line;
    // SIGINT: the orderly exit, PostgreSQL stopped, for the later launch to start it.
    app.signal(SIGINT);
    EXPECT_EQ(app.wait(30s), 0);
  }
}

}  // namespace
}  // namespace neurovel::testing
