// The data folder the user picks, of every odd shape, through save_config
// on neurovel --headless as it ships (its own PostgreSQL unpacked from the
// tarball on the first launch, under umask 000): each folder the memories
// are moved into serves them, takes new ones, backs them up and restores
// them, and two relaunches find them all; a folder PostgreSQL cannot be
// started in is refused at once with nothing changed. In the private
// namespaces, as `nobody`.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/testing/eventually.hpp"
#include "core/testing/pg_namespace.hpp"
#include "core/testing/running_app.hpp"
#include "core/testing/temp_env.hpp"
#include "memory/tests/shipped_app.hpp"
#include "sidecar-kit/config.hpp"
#include "sidecar-kit/profile.hpp"

namespace neurovel::testing {
namespace {

namespace fs = std::filesystem;
using core::json::Json;
using core::testing::RunningApp;
using namespace std::chrono_literals;

// Drives one running app through a chain of data folders, each move starting from the folder the
// last one ended in. The fixture enters the private namespace, launches the program and waits
// until its server reaches the database; the test talks to it over its command calls and checks
// the disk directly. Two values carry the chain: the folder in use and the sorted titles stored so
// far. They must hold after each move, restore and refusal, and again after the relaunches.
class DataFolder : public ::testing::Test {
 protected:
  // Runs before the first fixture object is built, so the isolated home and all that the test
  // starts are created inside the namespace.
  static void SetUpTestSuite() {
    auto inside = core::testing::enter_pg_namespace();
    ASSERT_TRUE(inside) << inside.error().message();
  }

  // Needs program_ to be set. It returns a value, so it can only use EXPECT: the app is handed
  // back even when it did not become ready.
  std::unique_ptr<RunningApp> launch() {
    auto app = std::make_unique<RunningApp>(std::vector<std::string>{program_.string(), "--headless"}, "main", 60s);
    EXPECT_TRUE(app->ready());
    EXPECT_TRUE(reached(*app)) << ::testing::PrintToString(app->lines());
    return app;
  }
  // Asks again until the health answer says "reached"; an answer without that field counts as not
  // yet.
  static bool reached(RunningApp& app) {
    return core::testing::eventually([&] { return app.call("get_health").body.value("database", "") == "reached"; });
  }
  // Takes ownership, so the app object is gone once it returns. SIGINT is the exit that stops
  // PostgreSQL too, which makes the next launch start it again from the stored folder.
  static void quit(std::unique_ptr<RunningApp> app) {
    app->signal(SIGINT);
    EXPECT_EQ(app->wait(30s), 0);
  }
  // The titles of the specs the memory server keeps.
  static std::vector<std::string> titles(RunningApp& app) {
    std::vector<std::string> out;
    auto listed = app.call("get_specs", {{"project", "folders"}});
    // An answer without a list becomes one made-up title holding the answer, so the caller's
    // comparison fails and prints it.
    if (!listed.body.contains("specs")) return {"<" + listed.body.dump() + ">"};
    for (const auto& spec : listed.body["specs"]) out.push_back(spec.value("title", "?"));
    std::sort(out.begin(), out.end());
    return out;
  }
  // Reads the setting from outside the app, so it shows what was stored and not what the app
  // answers.
  std::string data_dir() const { return sidecar_kit::config::get_data_dir(sidecar_kit::neurovel_profile()); }

  core::testing::IsolatedEnv env_;
  fs::path program_;
};

TEST_F(DataFolder, EveryShapeServesBacksUpAndRestoresAcrossRelaunches) {
  // Child processes inherit the umask, so it is set before the app is shipped and launched. With 0
  // nothing is masked out, and the modes checked below are those the program itself chose.
  const mode_t umask_before = ::umask(0);
  auto shipped = ship_app(env_.root() / "app", NEUROVEL_TARBALL);
  ASSERT_TRUE(shipped) << shipped.error().message();
  program_ = *shipped;
  auto app = launch();
  const std::string first = data_dir();
  // Under umask 000 as well: nobody else may enter, let alone replace the programs.
  for (const fs::path& dir : {fs::path(first), fs::path(first) / "postgres_bin", fs::path(first) / "postgres_data"})
    EXPECT_EQ(core::testing::file_mode(dir), 0700u) << dir;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(first) / "postgres_bin"))
    if (!entry.is_symlink()) {
      // 022 picks the write bits of group and others: 0755 gives 0, while 0775 would give 020 and
      // fail.
      EXPECT_EQ(core::testing::file_mode(entry.path()) & 022, 0u) << entry.path();
    }

  // What the user enters, and the absolute path that must be stored for it: a relative path and
  // "~/" both resolve against the home. For the long one, a home of 40 bytes leaves 120 - 40 - 1 =
  // 79 letters after the slash.
  struct Shape {
    const char* name;
    std::string chosen;
    fs::path stored;
  } shapes[] = {
      {"relative, with a blank", "nv data/here", env_.home() / "nv data/here"},
      {"a comma", (env_.home() / "a,b").string(), env_.home() / "a,b"},
      {"a single quote", "~/it's", env_.home() / "it's"},
      {"120 bytes", (env_.home() / std::string(120 - env_.home().string().size() - 1, 'x')).string(),
       env_.home() / std::string(120 - env_.home().string().size() - 1, 'x')},
  };
  // Sent back unchanged with each folder, so that only the folder differs between the calls.
  const auto port = app->call("get_config").body["port"];
  std::vector<std::string> kept;
  std::string from = first;
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    auto saved = app->call("save_config", {{"port", port}, {"dataDir", shape.chosen}});
    ASSERT_EQ(saved.status, 200) << saved.body.dump();
    EXPECT_EQ(saved.body, "Moved the memory database from " + from + " to " + shape.stored.string());
    EXPECT_EQ(data_dir(), shape.stored.string());
    // The cluster must be moved and not copied: nothing may stay behind in the old folder.
    EXPECT_FALSE(fs::exists(fs::path(from) / "postgres_data"));
    from = shape.stored.string();
    ASSERT_TRUE(reached(*app)) << ::testing::PrintToString(app->lines());
    // Compared before this round adds its own title, so it is the moved data that is checked: none
    // in the first round, three in the fourth.
    EXPECT_EQ(titles(*app), kept);

    auto made = app->call("create_spec", {{"title", shape.name}, {"description", ""}, {"project", "folders"},
                                          {"specType", "feature"}});
    ASSERT_EQ(made.status, 200) << made.body.dump();
    kept.push_back(shape.name);
    std::sort(kept.begin(), kept.end());
    const auto backup = app->call("get_default_backup_path").body.get<std::string>();
    EXPECT_EQ(fs::path(backup).parent_path(), shape.stored / "backups");
    auto exported = app->call("export_database", {{"path", backup}});
    ASSERT_EQ(exported.status, 200) << exported.body.dump();
    EXPECT_EQ(core::testing::file_mode(shape.stored / "backups"), 0700u);
    auto restored = app->call("import_database", {{"path", backup}});
    ASSERT_EQ(restored.status, 200) << restored.body.dump();
    ASSERT_TRUE(reached(*app));
    // Restoring the backup just taken must neither lose a title nor double one.
    EXPECT_EQ(titles(*app), kept);
  }

  // Folders PostgreSQL cannot be started in, refused before anything changes.
  for (const std::string& refused : {std::string("  "), env_.home().string() + "/dq\"uote",
                                    env_.home().string() + "/$HOME", env_.home().string() + "/line\nbreak"}) {
    SCOPED_TRACE(refused);
    auto answer = app->call("save_config", {{"port", port}, {"dataDir", refused}});
    EXPECT_NE(answer.status, 200);
    EXPECT_TRUE(answer.body.dump().find("The data folder") != std::string::npos) << answer.body.dump();
    // Still the last accepted folder, so a refusal has not touched the stored setting.
    EXPECT_EQ(data_dir(), from);
  }
  // Port 0 lies just below the valid range; the port read before must still be there afterwards.
  auto zero = app->call("save_config", {{"port", 0}});
  EXPECT_NE(zero.status, 200);
  EXPECT_NE(zero.body.dump().find("expected a port from 1 to 65535"), std::string::npos) << zero.body.dump();
  EXPECT_EQ(app->call("get_config").body["port"], port);
  quit(std::move(app));

  // The first relaunch follows the session that did the moves, the second follows a plain start,
  // which must itself have left data and setting as they were.
  for (int relaunch = 1; relaunch <= 2; ++relaunch) {
    SCOPED_TRACE(relaunch);
    auto again = launch();
    EXPECT_EQ(titles(*again), kept);
    EXPECT_EQ(data_dir(), from);
    quit(std::move(again));
  }
  ::umask(umask_before);
}

}  // namespace
}  // namespace neurovel::testing
