// neurovel --headless on an empty home, as the build lays it out: the
// program in build/bin, resources/postgres.tar.gz beside that folder (made
// by scripts/setup_postgres.sh from Debian's postgresql-15). The first launch
// unpacks, initialises and starts its own PostgreSQL and serves from it; a
// later one finds everything in place; one more finds PostgreSQL up. A copy
// shipped with a tarball that carries an extension folder installs its files
// by their endings on its first launch. In the
// private namespaces, as `nobody`, so that its PostgreSQL is nobody else's.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/files.hpp"
#include "core/testing/command.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/pg_namespace.hpp"
#include "core/testing/running_app.hpp"
#include "core/testing/temp_env.hpp"
#include "memory/postgres.hpp"
#include "memory/tests/shipped_app.hpp"

namespace neurovel::testing {
namespace {

using namespace std::chrono_literals;

std::string q(const fs::path& path) { return "\"" + path.string() + "\""; }

class FirstLaunch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto inside = core::testing::enter_pg_namespace();
    ASSERT_TRUE(inside) << inside.error().message();
  }
  // Everything after its launch waits for the memory server to reach the
  // database; `in_order` must all come, in that order.
  static std::vector<std::string> launch(const fs::path& program, const std::vector<std::string>& in_order,
                                         int end_with) {
    core::testing::RunningApp app({program.string(), "--headless"}, "main", 60s);
    EXPECT_TRUE(app.ready());
    if (!app.ready()) return {};
    EXPECT_TRUE(core::testing::eventually(
        [&] { return app.call("get_health").body.value("database", "") == "reached"; }));
    const auto lines = app.lines();
    auto at = lines.begin();
    for (const auto& expected : in_order) {
      at = std::find(at, lines.end(), expected);
      EXPECT_NE(at, lines.end()) << expected << "\n" << ::testing::PrintToString(lines);
      if (at == lines.end()) break;
    }
    for (const auto& line : lines) EXPECT_EQ(line.find(" error: "), std::string::npos) << line;
    app.signal(end_with);
    EXPECT_EQ(app.wait(30s), 0);
    return lines;
  }
};

TEST_F(FirstLaunch, UnpacksInitialisesAndServesThenFindsItAllInPlace) {
  core::testing::IsolatedEnv env;
  const fs::path base = postgres::pg_base_dir(), cluster = postgres::pg_data_dir();
  const std::string first_start = "[postgres] Starting Postgres...", up = "[postgres] Postgres is up on port 5432";
  struct Case {
    std::string name;
    std::vector<std::string> in_order;
    int end_with;  // SIGINT stops PostgreSQL, SIGTERM leaves it up
  } cases[] = {
      {"first",
       {"[tls] generating new credentials\xE2\x80\xA6",
        "[postgres] Extracting binaries from " + q(NEUROVEL_TARBALL) + " to " + q(base.parent_path()),
        "[postgres] Extraction complete", "[postgres] Initializing data directory at " + q(cluster),
        "[postgres] initdb succeeded",
        "[postgres] pgvector extension files not found at " + q(base / "extension") +
            " — skipping install. Run the CI build script to populate bundled extensions.",
        first_start, up, "[postgres] Running first-run database bootstrap...", "[postgres] Bootstrap complete"},
       SIGINT},
      {"later",
       {"[tls] credentials already present, skipping generation", "[postgres] Binaries already extracted at " + q(base),
        "[postgres] Data directory already initialized", first_start, up, "[postgres] Database already bootstrapped"},
       SIGTERM},
      {"postgres up", {"[postgres] Already running on port 5432", "[postgres] Database already bootstrapped"}, SIGINT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lines = launch(NEUROVEL_EXE, c.in_order, c.end_with);
    if (c.name != "first") {
      EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& l) { return l.starts_with("[postgres] Extracting"); }),
                0);
    }
  }
}

TEST_F(FirstLaunch, ATarballsExtensionFolderIsInstalledByItsEndings) {
  core::testing::IsolatedEnv env;
  // The build's tarball again, with an extension folder: the extension's
  // files, and names that must be left alone.
  const fs::path tree = env.root() / "tree", folder = tree / postgres::pg_base_dir().filename() / "extension";
  fs::create_directories(tree);
  ASSERT_EQ(core::testing::run_command({"tar", "-xzf", NEUROVEL_TARBALL, "-C", tree.string()}).exit_code, 0);
  ASSERT_TRUE(core::files::create_dirs(folder / "sub"));
  const char* files[] = {"vector.control", "vector--0.0.1.sql", "vector.so", "VECTOR.SQL",
                         "vector.so.1",    "vector.h",          "README.txt", "sub/inner.sql"};
  for (const char* name : files) ASSERT_TRUE(core::files::write_atomic(folder / name, name, 0644));
  const fs::path tarball = env.root() / "postgres.tar.gz";
  ASSERT_EQ(core::testing::run_command({"tar", "-czf", tarball.string(), "-C", tree.string(), "."}).exit_code, 0);
  auto program = ship_app(env.root() / "app", tarball);
  ASSERT_TRUE(program) << program.error().message();

  launch(*program,
         {"[postgres] initdb succeeded", "[postgres] Installing pgvector extension files",
          "[postgres] pgvector installed successfully", "[postgres] Postgres is up on port 5432",
          "[postgres] Running first-run database bootstrap...", "[postgres] Bootstrap complete"},
         SIGINT);
  const fs::path base = postgres::pg_base_dir(), extensions = base / "share/postgresql/extension";
  struct Where {
    fs::path path;
    bool present;
  } where[] = {
      {extensions / "vector.control", true}, {extensions / "vector--0.0.1.sql", true}, {base / "lib/vector.so", true},
      {extensions / "VECTOR.SQL", false},    {base / "lib/vector.so.1", false},        {extensions / "vector.h", false},
      {base / "lib/vector.h", false},        {extensions / "README.txt", false},       {extensions / "sub", false},
      {extensions / "inner.sql", false},     {base / "lib/sub", false},
  };
  for (const auto& w : where) EXPECT_EQ(fs::exists(w.path), w.present) << w.path;
}

}  // namespace
}  // namespace neurovel::testing
