/*
 * Checks where the vault's directory is looked up and how a choice of it is saved, through a JSON
 * preference file in the home directory. Each test builds an IsolatedEnv before its first call,
 * because the functions under test find the home directory by themselves. Reading is lenient and
 * falls back to a default path, while a missing home directory is an error.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/base/files.hpp"
#include "core/testing/fifo.hpp"
#include "core/testing/temp_env.hpp"
#include "vault/lib/location.hpp"

namespace lockmere {
namespace {

namespace fs = std::filesystem;

TEST(VaultLocation, ReadsThePreferenceOrFallsBack) {
  core::testing::IsolatedEnv env;
  const auto prefs = env.home() / ".lockmere-prefs.json";
  EXPECT_EQ(prefs_path().value(), prefs);
  const fs::path fallback = env.home() / ".lockmere";
  EXPECT_EQ(read_vault_path().value(), fallback);  // no file at all

  // A broken or mistyped file is no error: value() would throw on one, so each case must answer a
  // path.
  const std::pair<std::string, fs::path> cases[] = {
      {R"({"vault_path": "/data/my vault"})", "/data/my vault"},
      {R"({"other": 1, "vault_path": "~/v"})", "~/v"},  // used as written
      {R"({"vault_path": "rel/dir"})", "rel/dir"},
      {R"({"vault_path": 3})", fallback},
      {R"({"vault_path": null})", fallback},
      {R"({"other": "x"})", fallback},
      {R"(["/data"])", fallback},
      {R"({"vault_path": )", fallback},
      {"\xff\xfe", fallback},
  };
  for (const auto& [text, expected] : cases) {
    ASSERT_TRUE(core::files::write_atomic(prefs, text, 0644));
    EXPECT_EQ(read_vault_path().value(), expected) << text;
  }
  // A named pipe in its place falls back at once instead of waiting for a writer.
  fs::remove(prefs);
  ASSERT_TRUE(core::testing::make_fifo(prefs));
  auto read = core::testing::answers_at_once({prefs}, [] { return read_vault_path(); });
  ASSERT_TRUE(read) << "hung on the pipe";
  EXPECT_EQ(read->value(), fallback);
}

TEST(VaultLocation, SavingWritesOnlyThePath) {
  core::testing::IsolatedEnv env;
  const auto prefs = env.home() / ".lockmere-prefs.json";
  ASSERT_TRUE(core::files::write_atomic(prefs, R"({"vault_path": "/old", "keep": true})", 0644));
  ASSERT_TRUE(save_vault_path("/new/\"q\" dir"));
  // The whole text is compared: the old "keep" member is gone, as saving replaces the file instead
  // of merging into it.
  EXPECT_EQ(core::files::read_file(prefs).value(), "{\n  \"vault_path\": \"/new/\\\"q\\\" dir\"\n}");
  EXPECT_EQ(read_vault_path().value(), fs::path("/new/\"q\" dir"));
}

TEST(VaultLocation, NoHomeDirectory) {
  core::testing::IsolatedEnv env;
  ::unsetenv("HOME");
  // The fallback lies under the home directory too, so without HOME there is none to give.
  EXPECT_EQ(read_vault_path().error().message(), "No home dir");
  EXPECT_EQ(save_vault_path("/x").error().message(), "No home dir");
}

}  // namespace
}  // namespace lockmere
