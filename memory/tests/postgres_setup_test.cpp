// The first launch's PostgreSQL steps on a home of their own, with a fake
// tarball laid out as the real one: the unpacking and its texts, and which
// of the extension folder's files go where.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/base/files.hpp"
#include "core/testing/command.hpp"
#include "core/testing/temp_env.hpp"
#include "memory/postgres_setup.hpp"

namespace neurovel::postgres {
namespace {

namespace fs = std::filesystem;

// Runs extract_binaries and install_extension on temporary folders, then compares the files left
// on disk with the messages reported along the way. Lines collects those messages through the
// Context it hands out. The callback in that Context points back to the Lines object, so the
// object must stay alive and in place for as long as the context is used. Messages pile up across
// calls, which is why a test clears them before a call whose output it compares.
struct Lines {
  std::vector<std::string> got;
  Context context() {
    // The last character is cut off, so a message arriving as "abc\n" is recorded as "abc" and the
    // expected texts carry no line break.
    return {.write_error = [this](std::string_view line) { got.emplace_back(line.substr(0, line.size() - 1)); }};
  }
};

std::string q(const fs::path& p) { return "\"" + p.string() + "\""; }

// A set makes the comparison independent of the order in which the folder is listed. With the
// error code passed, a folder that cannot be opened gives an empty set instead of an exception.
std::set<std::string> names(const fs::path& dir) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.insert(e.path().filename().string());
  return out;
}

TEST(PostgresSetup, UnpacksTheTarballOnceAndSaysWhatIsMissing) {
  core::testing::IsolatedEnv env;
  Lines lines;
  // Has to run before init_resource_dir: the folder is remembered between calls, and this refusal
  // appears only while none is set.
  auto refused = extract_binaries(lines.context());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "resource dir not initialized — call init_resource_dir first");

  const fs::path resources = env.root() / "resources";
  init_resource_dir(resources);
  init_resource_dir(env.root() / "elsewhere");  // the first stays
  auto missing = extract_binaries(lines.context());
  ASSERT_FALSE(missing);
  // The path in the text also proves that the second init_resource_dir call changed nothing, as it
  // names `resources` and not `elsewhere`.
  EXPECT_EQ(missing.error().message(), "Postgres tarball not found at " + q(resources / "postgres.tar.gz") +
                                           ". Run scripts/setup_postgres.sh first.");

  // A tarball of the real one's layout, its programs not executable.
  const fs::path tree = env.root() / "tree" / pg_base_dir().filename();
  ASSERT_TRUE(core::files::create_dirs(tree / "bin"));
  // Written as 0600 so that the 0755 checked after the unpacking can only come from
  // extract_binaries.
  ASSERT_TRUE(core::files::write_atomic(tree / "bin/postgres", "#!/bin/sh\n", 0600));
  ASSERT_TRUE(core::files::create_dirs(resources));
  // Packing "." from inside `tree` makes the base folder's own name the top entry, so unpacking
  // into the parent of pg_base_dir() puts bin/postgres where it is looked for.
  ASSERT_EQ(core::testing::run_command({"tar", "-czf", (resources / "postgres.tar.gz").string(), "-C",
                                        (env.root() / "tree").string(), "."})
                .exit_code,
            0);
  lines.got.clear();
  ASSERT_TRUE(extract_binaries(lines.context()));
  const fs::path target = pg_base_dir().parent_path();
  EXPECT_EQ(lines.got, (std::vector<std::string>{
                           "[postgres] Extracting binaries from " + q(resources / "postgres.tar.gz") + " to " + q(target),
                           "[postgres] Extraction complete"}));
  EXPECT_EQ(core::testing::file_mode(pg_base_dir() / "bin/postgres"), 0755u);
  lines.got.clear();
  ASSERT_TRUE(extract_binaries(lines.context()));
  EXPECT_EQ(lines.got, std::vector<std::string>{"[postgres] Binaries already extracted at " + q(pg_base_dir())});
}

TEST(PostgresSetup, TheExtensionFilesGoByTheirEndingsAsWritten) {
  core::testing::TempDir dir;
  const fs::path base = dir.path();
  // The subfolder must be passed over: its name turns up in neither destination below.
  ASSERT_TRUE(core::files::create_dirs(base / "extension/sub"));
  // Five of the ten names are to be copied. The rest differ in ending or only in case: VECTOR.SQL
  // and vector.SO stay behind although their lower-case forms go, and vector.so.bak does not count
  // as a .so.
  for (const char* name : {"vector.control", "vector--0.8.0.sql", "vector.so", "vector.dylib", "vector.dll",
                           "vector.h", "README.txt", "VECTOR.SQL", "vector.SO", "vector.so.bak"})
    ASSERT_TRUE(core::files::write_atomic(base / "extension" / name, name, 0644));
  ASSERT_TRUE(core::files::create_dirs(base / "lib"));
  Lines lines;
  ASSERT_TRUE(install_extension(base, lines.context()));
  EXPECT_EQ(names(base / "share/postgresql/extension"), (std::set<std::string>{"vector.control", "vector--0.8.0.sql"}));
  EXPECT_EQ(names(base / "lib"), (std::set<std::string>{"vector.so", "vector.dylib", "vector.dll"}));
  EXPECT_EQ(lines.got, (std::vector<std::string>{"[postgres] Installing pgvector extension files",
                                                 "[postgres] pgvector installed successfully"}));
  // Once in place, nothing more is done or said.
  lines.got.clear();
  ASSERT_TRUE(install_extension(base, lines.context()));
  EXPECT_TRUE(lines.got.empty());
}

TEST(PostgresSetup, WithoutAnExtensionFolderTheInstallIsSkipped) {
  core::testing::TempDir dir;
  Lines lines;
  ASSERT_TRUE(install_extension(dir.path(), lines.context()));
  EXPECT_EQ(lines.got, std::vector<std::string>{"[postgres] pgvector extension files not found at " +
                                                q(dir.path() / "extension") +
                                                " — skipping install. Run the CI build script to populate bundled "
                                                "extensions."});
  // The skip is reported as success, so the absent share folder is what shows that nothing was
  // installed.
  EXPECT_FALSE(fs::exists(dir.path() / "share"));
}

}  // namespace
}  // namespace neurovel::postgres
