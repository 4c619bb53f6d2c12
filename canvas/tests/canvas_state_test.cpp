// The saved board on disk: what a load answers for each kind of file, and a
// save that never leaves a file a load would refuse.

#include "canvas/app/canvas_state.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <random>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

#include "core/base/files.hpp"
#include "core/testing/temp_env.hpp"

namespace tessaly {
namespace {

namespace fs = std::filesystem;

void put(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// What a set-aside answers, as text: the kept board's path, "none", or the failure.
std::string set_aside(const fs::path& dir, const core::Clock& clock) {
  auto kept = set_aside_canvas_state(dir, clock);
  if (!kept) return "failed: " + kept.error().message();
  return *kept ? (*kept)->string() : "none";
}

TEST(CanvasState, LoadAnswersTheFileUnchangedOrNull) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // none: no file at all
    std::optional<std::string> loaded;
  };
  const std::string board = "{\"cards\":[{\"id\":\"a\",\"text\":\"naïve ☕\"}],\"version\":3}";
  // Cut off in the middle of "ï": no longer UTF-8.
  const std::string cut_in_a_character = board.substr(0, board.find("ï") + 1);
  const std::vector<Case> cases = {
      {"missing", std::nullopt, std::nullopt},
      {"whole board", board, board},
      {"empty", "", ""},
      // Cut off between characters: still text, handed over as it is; the
      // interface fails to parse it and starts the default board.
      {"truncated at a character", board.substr(0, 20), board.substr(0, 20)},
      {"truncated inside a character", cut_in_a_character, std::nullopt},
      {"not UTF-8", "{\"t\":\"\xff\"}", std::nullopt},
      {"a surrogate", "{\"t\":\"\xed\xa0\x80\"}", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    core::testing::TempDir dir;
    if (c.file) put(dir.path() / "canvas_state.json", *c.file);
    EXPECT_EQ(load_canvas_state(dir.path()), c.loaded);
  }
}

TEST(CanvasState, AFileThatCannotBeReadLoadsAsNull) {
  core::testing::TempDir dir;
  fs::create_directory(dir.path() / "canvas_state.json");
  EXPECT_EQ(load_canvas_state(dir.path()), std::nullopt);
}

TEST(CanvasState, SaveReplacesTheWholeFileWithTheTextAlone) {
  core::testing::TempDir dir;
  put(dir.path() / "canvas_state.json", std::string(4096, 'x'));
  ASSERT_TRUE(save_canvas_state(dir.path(), "{\"v\":1}"));
  auto written = core::files::read_file(dir.path() / "canvas_state.json");
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, "{\"v\":1}");
  EXPECT_EQ(core::testing::file_mode(dir.path() / "canvas_state.json"), 0600u);
  // Nothing else is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(CanvasState, ARemovedDataDirectoryFailsWithTheSystemsText) {
  core::testing::TempDir dir;
  const fs::path gone = dir.path() / "com.tindleworks.tessaly";
  auto saved = save_canvas_state(gone, "{}");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "No such file or directory");
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_EQ(load_canvas_state(gone), std::nullopt);
}

// A board the page could not apply is kept under a name of its own, byte for
// byte, and the next save starts a new file beside it.
TEST(CanvasState, ASetAsideBoardIsKeptWhileTheNextSaveWritesAFreshFile) {
  core::testing::TempDir dir;
  const std::string board = "{\"cards\":[{\"id\":\"a\",\"text\":\"naïve ☕\"}],\"version\":9}\xff";
  put(dir.path() / "canvas_state.json", board);
  const core::ManualClock clock(1718000000123);
  const fs::path kept = dir.path() / "canvas_state.json.1718000000123.unread";

  EXPECT_EQ(set_aside(dir.path(), clock), kept.string());
  EXPECT_FALSE(fs::exists(dir.path() / "canvas_state.json"));
  EXPECT_EQ(load_canvas_state(dir.path()), std::nullopt);
  ASSERT_TRUE(save_canvas_state(dir.path(), "{\"version\":1}"));
  // Start-up's clean-up takes only what cut-off saves left.
  remove_interrupted_saves(dir.path());
  EXPECT_EQ(load_canvas_state(dir.path()), std::optional<std::string>("{\"version\":1}"));
  EXPECT_EQ(core::files::read_file(kept).value_or("(unreadable)"), board);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(CanvasState, WithNoBoardToSetAsideNothingHappens) {
  core::testing::TempDir dir;
  const core::ManualClock clock(5);
  EXPECT_EQ(set_aside(dir.path(), clock), "none");
  EXPECT_TRUE(fs::is_empty(dir.path()));
  // Nor without the data directory itself.
  EXPECT_EQ(set_aside(dir.path() / "gone", clock), "none");
  EXPECT_FALSE(fs::exists(dir.path() / "gone"));
}

// Two boards set aside in one millisecond: the second stays where it is,
// and the first is not replaced.
TEST(CanvasState, ASetAsideNeverReplacesAnEarlierOne) {
  core::testing::TempDir dir;
  const core::ManualClock clock(42);
  put(dir.path() / "canvas_state.json", "first");
  ASSERT_EQ(set_aside(dir.path(), clock), (dir.path() / "canvas_state.json.42.unread").string());
  put(dir.path() / "canvas_state.json", "second");
  EXPECT_EQ(set_aside(dir.path(), clock), "failed: File exists");
  EXPECT_EQ(load_canvas_state(dir.path()), std::optional<std::string>("second"));
  EXPECT_EQ(core::files::read_file(dir.path() / "canvas_state.json.42.unread").value_or("(unreadable)"), "first");
}

// A process killed at any moment of a save leaves the earlier board or the
// new one, whole, never a mixture or a cut-off file; what the cut save left
// beside it is cleared at the next start.
TEST(CanvasState, ASaveKilledAtAnyMomentLeavesAWholeBoard) {
  core::testing::TempDir dir;
  const std::string first = "{\"board\":\"" + std::string(1 << 20, 'a') + "\"}";
  const std::string second = "{\"board\":\"" + std::string(1 << 20, 'b') + "\"}";
  ASSERT_TRUE(save_canvas_state(dir.path(), first));
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) (void)save_canvas_state(dir.path(), i % 2 ? first : second);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution(1, 40)(random)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    auto loaded = load_canvas_state(dir.path());
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(*loaded == first || *loaded == second) << loaded->size() << " bytes";
    remove_interrupted_saves(dir.path());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  }
}

}  // namespace
}  // namespace tessaly
