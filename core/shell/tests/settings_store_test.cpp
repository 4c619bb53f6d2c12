/*
 * Runs SettingsStore against real files in a temporary directory, to pin down what set and remove
 * leave on disk, which files open refuses, and what survives a failed or a concurrent write. The
 * tests write through one store and then look at the result from outside it, through a second
 * store on the same path or through the raw file text. The store reports failure in its return
 * values, so steps that later lines build on are asserted.
 */
#include "core/shell/settings_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "core/base/files.hpp"
#include "core/testing/temp_env.hpp"

namespace core::shell {
namespace {

using json::Json;
namespace fs = std::filesystem;

TEST(SettingsStore, RoundTripThroughTheFile) {
  testing::TempDir dir;
  // The test does not create the app directory: the store has to do so on the way to its first
  // write.
  const fs::path file = dir.path() / "app" / "store.json";
  {
    auto store = SettingsStore::open(file);
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->get("theme"));
    ASSERT_TRUE(store->set("theme", "dark"));
    ASSERT_TRUE(store->set("window", {{"w", 680}, {"h", 580}}));
    ASSERT_TRUE(store->set("gone", true));
    ASSERT_TRUE(store->remove("gone"));
    // Removing a key that was never set succeeds, so a caller need not look for it first.
    ASSERT_TRUE(store->remove("never there"));
  }
  EXPECT_EQ(testing::file_mode(file), 0600u);
  auto again = SettingsStore::open(file);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->get("theme"), Json("dark"));
  // The members are named in the opposite order from the set above: this comparison ignores order,
  // so the order has a test of its own below.
  EXPECT_EQ(again->get("window"), Json({{"h", 580}, {"w", 680}}));
  EXPECT_EQ(again->keys(), (std::vector<std::string>{"theme", "window"}));
}

TEST(SettingsStore, AFileThatIsNotAnObjectIsRefusedAndKept) {
  testing::TempDir dir;
  // One text is cut short, one is valid JSON but an array, and one is not JSON at all.
  for (const char* text : {"{\"a\": ", "[1, 2]", "plain"}) {
    const fs::path file = dir.path() / "store.json";
    ASSERT_TRUE(files::write_atomic(file, text, 0600));
    auto store = SettingsStore::open(file);
    ASSERT_FALSE(store) << text;
    EXPECT_EQ(*files::read_file(file), text);
  }
}

// What is not a plain file of a sane size is refused at once and left as
// it is: a named pipe would hold the start up until a writer came.
TEST(SettingsStore, OnlyARegularFileWithinItsCapIsRead) {
  testing::TempDir dir;
  const fs::path fifo = dir.path() / "fifo.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path big = dir.path() / "big.json";
  // The text around the filler adds 9 bytes to the limit. It is valid JSON, so its size is the
  // only ground for refusing it.
  ASSERT_TRUE(files::write_atomic(big, "{\"k\": \"" + std::string(files::kConfigFileLimit, 'x') + "\"}", 0600));
  struct Case {
    fs::path file;
    std::string error;
  } cases[] = {
      {fifo, "cannot read " + fifo.string() + ": read " + fifo.string() + ": Is a named pipe, not a regular file"},
      {big, "cannot read " + big.string() + ": read " + big.string() + ": File too large: over 8388608 bytes"},
  };
  for (const auto& c : cases) {
    auto store = SettingsStore::open(c.file);
    ASSERT_FALSE(store) << c.file;
    EXPECT_EQ(store.error().chain(), c.error);
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// Keys, and the members of a stored record, stay in the order they came in.
TEST(SettingsStore, RecordsKeepTheirMembersInOrder) {
  testing::TempDir dir;
  const fs::path file = dir.path() / "store.json";
  json::OrderedJson record;
  record["zeta"] = 1;
  record["alpha"] = {{"y", 2}, {"b", 3}};
  {
    auto store = SettingsStore::open(file);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->set("second", record));
    ASSERT_TRUE(store->set("first", true));
  }
  // Both levels are out of alphabetical order (second before first, zeta before alpha), so a
  // container that sorts its keys would fail here.
  EXPECT_EQ(json::OrderedJson::parse(*files::read_file(file)).dump(),
            R"({"second":{"zeta":1,"alpha":{"y":2,"b":3}},"first":true})");
  // And after the file was read again and changed.
  auto again = SettingsStore::open(file);
  ASSERT_TRUE(again);
  ASSERT_TRUE(again->set("first", false));
  EXPECT_EQ(json::OrderedJson::parse(*files::read_file(file)).dump(),
            R"({"second":{"zeta":1,"alpha":{"y":2,"b":3}},"first":false})");
}

TEST(SettingsStore, AFailedWriteChangesNothing) {
  testing::TempDir dir;
  const fs::path file = dir.path() / "store.json";
  auto store = SettingsStore::open(file);
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->set("a", 1));
  // A directory where the file should go makes the rename fail.
  fs::remove(file);
  fs::create_directory(file);
  EXPECT_FALSE(store->set("a", 2));
  // The value in memory must not run ahead of the file: after the failed set it is still 1, not 2.
  EXPECT_EQ(store->get("a"), Json(1));
}

TEST(SettingsStore, ReadersNeverSeeAHalfWrittenFile) {
  testing::TempDir dir;
  const fs::path file = dir.path() / "store.json";
  auto store = SettingsStore::open(file);
  ASSERT_TRUE(store);
  // The file must exist before the reader starts, since a missing file counts as torn too.
  ASSERT_TRUE(store->set("blob", std::string(64 * 1024, 'x')));
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done) {
      auto text = files::read_file(file);
      auto v = text ? json::try_parse(*text) : std::nullopt;
      if (!v || !v->is_object()) ++torn;
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w)
    writers.emplace_back([&, w] {
      // The sizes run from 0 to 28 KiB and start over, so the file shrinks as well as grows. All
      // four threads share one store without a lock of their own.
      for (int i = 0; i < 50; ++i) ASSERT_TRUE(store->set("k" + std::to_string(w), std::string(4096 * (i % 8), 'y')));
    });
  for (auto& t : writers) t.join();
  done = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  auto reopened = SettingsStore::open(file);
  ASSERT_TRUE(reopened);
  // The five are blob and k0 to k3.
  EXPECT_EQ(reopened->keys().size(), 5u);  // no writer's key lost to another's
  std::size_t entries = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) ++entries, (void)e;
  EXPECT_EQ(entries, 1u);  // no temporary file left behind
}

}  // namespace
}  // namespace core::shell
