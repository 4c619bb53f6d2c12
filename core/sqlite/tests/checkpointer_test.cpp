#include "core/sqlite/checkpointer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/sqlite/store.hpp"
#include "core/testing/temp_env.hpp"
#include "core/testing/value_of.hpp"

namespace core::sqlite {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using core::testing::value_of;

std::uintmax_t size_of(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  return ec ? 0 : size;
}

// With automatic checkpoints off the log only grows; the checkpointer copies
// it back and, past its bound, truncates it, while the writer keeps its
// connection open.
TEST(Checkpointer, KeepsTheLogBoundedWhileTheWriterStaysOpen) {
  core::testing::TempDir dir;
  const fs::path path = dir.path() / "c.db";
  const fs::path wal = path.string() + "-wal";
  auto writer = value_of(open_store({.path = path, .schema = "CREATE TABLE t (v TEXT NOT NULL);"}));
  ASSERT_TRUE(writer.exec("PRAGMA wal_autocheckpoint=0"));
  auto fill = [&] {
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(writer.run("INSERT INTO t (v) VALUES (?1)", std::string(2000, 'x')));
  };
  fill();
  ASSERT_GT(size_of(wal), 200u * 2000u);  // nothing copied it back

  std::string failure;
  {
    Checkpointer checkpoints(value_of(open_store({.path = path, .journal_mode = std::nullopt})),
                             {.interval = 5ms, .truncate_pages = 1, .on_failure = [&](const Error& e) {
                                failure = e.chain();
                              }});
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (size_of(wal) != 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(size_of(wal), 0u);
  EXPECT_EQ(failure, "");

  fill();  // the emptied log takes the next writes, which are all still there
  auto reader = value_of(Database::open(path, OpenMode::read_only));
  EXPECT_EQ(value_of(reader.first_row(only_int64, "SELECT count(*) FROM t")), 400);
}

// A log growing fast starts a pass as soon as it grew by a step, long
// before the interval; growth below the step waits for the interval.
TEST(Checkpointer, ALogGrownByAStepStartsAPassAtOnce) {
  core::testing::TempDir dir;
  const fs::path path = dir.path() / "c.db";
  auto writer = value_of(open_store({.path = path, .schema = "CREATE TABLE t (v TEXT NOT NULL);"}));
  std::promise<void> passed;
  std::atomic<int> passes{0};
  Checkpointer checkpoints(value_of(open_store({.path = path, .journal_mode = std::nullopt})),
                           {.interval = 1h, .after_pass = [&] {
                              if (passes++ == 0) passed.set_value();
                            },
                            .pass_pages = 100});
  auto told = checkpoints.log_watcher();
  told(99);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(passes.load(), 0);
  told(100);
  EXPECT_EQ(passed.get_future().wait_for(20s), std::future_status::ready);
}

}  // namespace
}  // namespace core::sqlite
