/*
 * Runs the file and path helpers against real files in a temporary directory of each test's own,
 * and checks contents, permission bits and the exact error texts. Counting the directory's entries
 * shows whether a helper left a temporary file behind. The umask and the environment belong to the
 * whole process, so tests that depend on them set them just before the call they check.
 */
#include "core/base/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "core/base/paths.hpp"
#include "core/testing/fifo.hpp"
#include "core/testing/temp_env.hpp"

namespace core::files {
namespace {

using core::testing::file_mode;

TEST(Files, AtomicWriteHasItsModeAndReplacesWhole) {
  core::testing::TempDir dir;
  auto path = dir.path() / "secret";
  ::umask(022);
  ASSERT_TRUE(write_atomic(path, "first content, long", 0600));
  EXPECT_EQ(file_mode(path), 0600u);
  // The second text is shorter than the first, so writing over the old file in place would leave
  // the tail of the first visible. The mode is that of the latest write, not the one the file had.
  ASSERT_TRUE(write_atomic(path, "second", 0644));
  EXPECT_EQ(file_mode(path), 0644u);
  EXPECT_EQ(read_file(path).value(), "second");
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(Files, NewFileIsWrittenOnlyUnderAFreeName) {
  core::testing::TempDir dir;
  auto path = dir.path() / "image.png";
  ::umask(0);
  // Under umask 0 nothing is masked out, so the 0600 seen next comes from the argument alone.
  ASSERT_TRUE(create_new_file(path, "first", 0600));
  EXPECT_EQ(file_mode(path), 0600u);
  // Taken, by a file or by a link to somewhere else: nothing is written.
  auto again = create_new_file(path, "second", 0600);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "create " + path.string());
  EXPECT_EQ(read_file(path).value(), "first");
  // The link points to nothing, so opening through it would create `target`. The refusal must rest
  // on the name being taken, not on whether a file can be reached through it.
  auto link = dir.path() / "link.png";
  fs::create_symlink(dir.path() / "target", link);
  EXPECT_FALSE(create_new_file(link, "through", 0600));
  EXPECT_FALSE(fs::exists(dir.path() / "target"));
  // No temporary file is left behind either way.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
  ::umask(022);
}

TEST(Files, FailuresNameThePath) {
  core::testing::TempDir dir;
  // The parent directory does not exist, so neither writing nor reading can succeed, and the
  // message carries the full path asked for.
  auto missing = dir.path() / "no" / "file";
  auto w = write_atomic(missing, "x", 0600);
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().message(), "write " + missing.string());
  for (const auto& unreadable : {missing, dir.path()}) {  // missing, or a directory
    auto r = read_file(unreadable);
    ASSERT_FALSE(r) << unreadable;
    EXPECT_EQ(r.error().message(), "read " + unreadable.string());
  }
}

TEST(Files, StaleTempsOfOneFileAreRemovedAndNothingElse) {
  core::testing::TempDir dir;
  const auto path = dir.path() / "vault.ks";
  // Only the exact file name, `.tmp.` and twelve lower-case hex digits count as a leftover; each
  // false entry breaks one part of that pattern.
  const std::pair<std::string, bool> names[] = {
      {"vault.ks.tmp.0123456789ab", true},
      {"vault.ks.tmp.fedcba987654", true},
      {"vault.ks", false},
      {"vault.ks.tmp.0123456789aB", false},   // not a suffix write_atomic makes
      {"vault.ks.tmp.0123456789abc", false},  // one digit too many
      {"vault.ks.tmp.01234", false},
      {"metadata.db.tmp.0123456789ab", false},  // another file's
      {"xvault.ks.tmp.0123456789ab", false},
  };
  // write_atomic serves only to put a file at each name; its own temporary has been renamed away
  // by the time it returns, so the count of two below is not disturbed.
  for (const auto& [name, stale] : names) ASSERT_TRUE(write_atomic(dir.path() / name, "x", 0600));
  auto removed = remove_stale_temps(path);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->size(), 2u);
  for (const auto& [name, stale] : names) EXPECT_EQ(fs::exists(dir.path() / name), !stale) << name;

  // A directory that cannot be listed is an error, not an empty result, and the message names the
  // directory instead of the file.
  auto missing = remove_stale_temps(dir.path() / "no" / "file");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "list " + (dir.path() / "no").string());
}

TEST(Files, EnsureFileCreatesOnceWithMode) {
  core::testing::TempDir dir;
  auto path = dir.path() / "db";
  ASSERT_TRUE(ensure_file(path, 0600));
  EXPECT_EQ(file_mode(path), 0600u);
  // Gives the file some content, so that a second ensure_file which truncated it would be noticed.
  ASSERT_TRUE(write_atomic(path, "kept", 0600));
  ASSERT_TRUE(ensure_file(path, 0644));  // an existing file is left alone
  EXPECT_EQ(read_file(path).value(), "kept");
  // A link planted at the name, to a file or to nowhere, would take the
  // library's writes elsewhere.
  for (const char* target : {"db", "elsewhere"}) {
    // The first link leads to the existing `db`, the second to nothing. Both are refused for being
    // links, and the check after the loop shows that the second did not create its target.
    const fs::path planted = dir.path() / ("planted-" + std::string(target));
    fs::create_symlink(dir.path() / target, planted);
    auto refused = ensure_file(planted, 0600);
    ASSERT_FALSE(refused) << target;
    EXPECT_EQ(refused.error().chain(), "create " + planted.string() + ": " + planted.string() + " is a symbolic link");
  }
  EXPECT_FALSE(fs::exists(dir.path() / "elsewhere"));
}

// Whatever stands at a configuration file's name answers at once: a named
// pipe no one writes to included, also behind a link.
TEST(Files, ReadRegularFileAnswersAtOnceForWhatIsNoFile) {
  core::testing::TempDir dir;
  const fs::path& d = dir.path();
  ASSERT_TRUE(write_atomic(d / "plain", "settings", 0644));
  // Nine bytes against the limit of 8 given below; `settings` has exactly 8 and still reads.
  ASSERT_TRUE(write_atomic(d / "large", "settings!", 0644));
  // Opening a pipe for reading normally blocks until a writer opens it, so the two pipe cases are
  // the ones that could hang.
  ASSERT_TRUE(core::testing::make_fifo(d / "pipe"));
  fs::create_directory(d / "dir");
  fs::create_symlink(d / "plain", d / "dotfile");
  fs::create_symlink(d / "pipe", d / "to-pipe");
  struct Case {
    const char* name;
    // Only a missing name reads as success with no text. `plain/x` is an error instead, since
    // `plain` exists but is a file and cannot hold an entry.
    std::optional<std::string> text;  // what it reads; none: nothing there
    std::string error;                // or its root error
  };
  const std::vector<Case> cases = {
      {"plain", "settings", ""},  // exactly the limit
      {"dotfile", "settings", ""},
      {"missing", std::nullopt, ""},
      {"pipe", std::nullopt, "Is a named pipe, not a regular file"},
      {"to-pipe", std::nullopt, "Is a named pipe, not a regular file"},
      {"dir", std::nullopt, "Is a directory"},
      {"large", std::nullopt, "File too large: over 8 bytes"},
      {"plain/x", std::nullopt, "Not a directory"},
  };
  for (const auto& c : cases) {
    const fs::path path = d / c.name;
    // Three layers come back: `read` is empty if the call did not answer in time, `*read` is the
    // call's Result, and `**read` is the optional text.
    auto read = core::testing::answers_at_once({d / "pipe"}, [&] { return read_regular_file(path, 8); });
    ASSERT_TRUE(read) << c.name << " hung";
    if (c.error.empty()) {
      ASSERT_TRUE(*read) << c.name << ": " << read->error().chain();
      EXPECT_EQ(**read, c.text) << c.name;
      continue;
    }
    ASSERT_FALSE(*read) << c.name;
    EXPECT_EQ(read->error().root_message(), c.error) << c.name;
    EXPECT_EQ(read->error().message(), "read " + path.string()) << c.name;
  }
}

TEST(Files, PrivateDirIsOwnerOnlyWhateverTheUmask) {
  core::testing::TempDir dir;
  // The umask is put back before the assertions, because a failing ASSERT leaves the test at once
  // and would pass umask 0 on to the tests after it.
  const mode_t saved = ::umask(0);
  auto data = dir.path() / "share" / "app";
  auto made = create_private_dir(data);
  ::umask(saved);
  ASSERT_TRUE(made) << made.error().chain();
  // Only the last directory is private; parents made on the way get 0755, as do all those made by
  // create_dirs.
  EXPECT_EQ(file_mode(data), 0700u);
  EXPECT_EQ(file_mode(data.parent_path()), 0755u) << "a parent is not world-writable under umask 000";
  ::umask(0);
  auto plain = dir.path() / "config" / "tool";
  made = create_dirs(plain);
  ::umask(saved);
  ASSERT_TRUE(made) << made.error().chain();
  EXPECT_EQ(file_mode(plain), 0755u);
  EXPECT_EQ(file_mode(plain.parent_path()), 0755u);
  ASSERT_TRUE(create_private_dir(data)) << "an existing directory is fine";
  ASSERT_TRUE(write_atomic(dir.path() / "file", "x", 0600));
  // The path runs through a regular file, and the error names `file`, the component that stood in
  // the way, not the whole path asked for.
  auto blocked = create_private_dir(dir.path() / "file" / "app");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().chain(), "create directory " + (dir.path() / "file").string() + ": Not a directory");
}

TEST(Paths, AppSupportDirFollowsXdgThenHome) {
  core::testing::IsolatedEnv env;
  EXPECT_EQ(paths::app_support_dir(), env.data_home());
  ::setenv("XDG_DATA_HOME", "relative/dir", 1);  // ignored: not absolute
  // A relative XDG_DATA_HOME counts as unset, which leaves HOME to decide; with both gone there is
  // no answer rather than a guess.
  EXPECT_EQ(paths::app_support_dir(), env.home() / ".local" / "share");
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("HOME");
  EXPECT_EQ(paths::app_support_dir(), std::nullopt);
}

TEST(Paths, ExpandHomeReadsTheUsersOwnTilde) {
  core::testing::IsolatedEnv env;
  ::setenv("HOME", "/home/a", 1);
  // The tilde is expanded only when it is the whole path or is followed by a slash; `~other` means
  // another user's home and stays as written. What follows is not tidied, so `~//x` keeps both
  // slashes.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"~", "/home/a"},           {"~/src", "/home/a/src"},   {"~/", "/home/a/"},
      {"~//x", "/home/a//x"},     {"~other", "~other"},       {"~other/x", "~other/x"},
      {"/abs/~/x", "/abs/~/x"},   {"rel/~", "rel/~"},         {"", ""},
  };
  for (const auto& [path, expanded] : cases) EXPECT_EQ(paths::expand_home(path), expanded) << path;
  ::unsetenv("HOME");
  // Only paths that need HOME fail without it; an absolute path still comes back unchanged.
  EXPECT_EQ(paths::expand_home("~"), std::nullopt);
  EXPECT_EQ(paths::expand_home("~/src"), std::nullopt);
  EXPECT_EQ(paths::expand_home("/abs"), "/abs");
}

TEST(Paths, ShownWithATildeInTheHomeOnly) {
  core::testing::IsolatedEnv env;
  ::setenv("HOME", "/home/a", 1);
  // Unlike expand_home, this tidies the path first: `/home/a//data/../share` becomes
  // `/home/a/share` and then `~/share`. The home must match as whole components, or
  // `/home/ab/share` would be shown as lying in `/home/a`.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/home/a/.local/share/pellmoor", "~/.local/share/pellmoor"},
      {"/home/a/", "~"},
      {"/home/a//data/../share", "~/share"},
      {"/home/ab/share", "/home/ab/share"},
      {"/srv/data/belmorix/apps", "/srv/data/belmorix/apps"},
      {"relative/dir", "relative/dir"},
  };
  for (const auto& [path, text] : cases) EXPECT_EQ(paths::shown(path), text) << path;
  ::unsetenv("HOME");
  EXPECT_EQ(paths::shown("/home/a/x"), "/home/a/x");
}

}  // namespace
}  // namespace core::files
