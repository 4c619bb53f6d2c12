// What metadata.db holds after a power cut, what its side files are, and
// that files from before the write-ahead log and copies of a vault open.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "core/sqlite/database.hpp"
#include "core/testing/temp_env.hpp"
#include "power_cut.hpp"
#include "vault/vault/manager.hpp"

namespace lockmere {
namespace {

namespace fs = std::filesystem;

struct Umask {
  explicit Umask(mode_t mask) : saved(::umask(mask)) {}
  ~Umask() { ::umask(saved); }
  mode_t saved;
};

std::string journal_mode(const fs::path& db) {
  auto conn = core::sqlite::Database::open(db, core::sqlite::OpenMode::read_only);
  return conn->first_row(core::sqlite::only_text, "PRAGMA journal_mode").value().value_or("");
}

// Oldest first.
std::vector<AuditEntry> audit(MetadataDb& db) {
  auto rows = db.list_audit_log(-1).value();
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  return rows;
}

struct Disk : ::testing::Test {
  testing::PowerCut disk;  // first: it outlives every connection
  core::testing::TempDir tmp;
  core::ManualClock clock{1'700'000'000'000};
  fs::path dir = tmp.path() / "vault";

  VaultManager open_unlocked(const fs::path& at) {
    auto vault = VaultManager::open(at, clock);
    EXPECT_TRUE(vault) << vault.error().display();
    EXPECT_TRUE(vault->unlock("pw"));
    return std::move(*vault);
  }
  void read(VaultManager& vault, std::string_view name) {
    clock.advance(1000);
    auto got = vault.get_secret_fields(name, "mcp", "agent");
    ASSERT_TRUE(got) << got.error().display();
  }
};

TEST_F(Disk, APowerCutKeepsEveryChangeAndTheReadsBeforeIt) {
  auto vault = open_unlocked(dir);
  auto a = vault.add_secret({.name = "a", .fields = {{"k", "1"}}});
  ASSERT_TRUE(a);
  for (int i = 0; i < 3; ++i) {
    const int before = disk.syncs();
    read(vault, "a");
    EXPECT_EQ(disk.syncs(), before) << "a read waited for the disk";
  }
  const int before = disk.syncs();
  ASSERT_TRUE(vault.update_secret_metadata(a->id, {.notes = "changed"}));
  EXPECT_EQ(disk.syncs(), before + 1) << "a change is one synced commit";
  read(vault, "a");
  read(vault, "a");
  const auto recorded = audit(vault.db());
  ASSERT_EQ(recorded.size(), 6u);  // the add and five reads

  const fs::path after = tmp.path() / "after";
  fs::create_directory(after);
  disk.leave_in(after);
  auto db = MetadataDb::open(after / "metadata.db");
  ASSERT_TRUE(db) << db.error().message();
  auto row = db->get_secret_by_name("a").value();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->notes, "changed");
  // The log survives as a beginning of itself that holds the three reads
  // before the change; the access time is that of its newest read.
  const auto kept = audit(*db);
  ASSERT_GE(kept.size(), 4u);
  ASSERT_LE(kept.size(), recorded.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i].id, recorded[i].id);
    EXPECT_EQ(kept[i].action, recorded[i].action);
    EXPECT_EQ(kept[i].timestamp, recorded[i].timestamp);
  }
  EXPECT_EQ(row->last_accessed, kept.back().timestamp);
}

TEST_F(Disk, SideFilesAreOwnerOnlyFromTheStart) {
  Umask open_to_all(0);
  auto vault = open_unlocked(dir);
  ASSERT_TRUE(vault.add_secret({.name = "a", .fields = {{"k", "1"}}}));
  read(vault, "a");
  for (const char* file : {"metadata.db", "metadata.db-wal"}) {
    ASSERT_TRUE(disk.modes().contains(file)) << file << " was never opened";
    EXPECT_EQ(disk.modes().at(file), 0600u) << file;
    EXPECT_EQ(core::testing::file_mode(dir / file), 0600u) << file;
  }
  // The log's index lives in the vault's memory: there is no file of it to open to others.
  EXPECT_FALSE(disk.modes().contains("metadata.db-shm"));
  EXPECT_FALSE(fs::exists(dir / "metadata.db-shm"));
}

TEST_F(Disk, AVaultFromTheRollbackJournalOpensAndKeepsItsRows) {
  {
    auto vault = open_unlocked(dir);
    ASSERT_TRUE(vault.add_secret({.name = "a", .fields = {{"k", "1"}}}));
  }
  // As the vault kept it before: the same tables in the rollback journal.
  {
    auto conn = core::sqlite::Database::open(dir / "metadata.db", core::sqlite::OpenMode::read_write_create);
    ASSERT_TRUE(conn->exec("PRAGMA journal_mode=DELETE"));
  }
  ASSERT_EQ(journal_mode(dir / "metadata.db"), "delete");

  {
    auto vault = open_unlocked(dir);
    read(vault, "a");
    EXPECT_EQ(vault.db().get_secret_by_name("a").value()->last_accessed, clock.now_ms() / 1000);
    EXPECT_EQ(audit(vault.db()).size(), 2u);
  }
  // Read once the vault has let go of its file, which it keeps to itself.
  EXPECT_EQ(journal_mode(dir / "metadata.db"), "wal");
}

TEST_F(Disk, ACopiedOrLeftDirectoryHoldsTheWholeDatabase) {
  auto vault = open_unlocked(dir);
  ASSERT_TRUE(vault.add_secret({.name = "a", .fields = {{"k", "1"}}}));
  read(vault, "a");

  // Copied whole while the vault runs, the log comes along.
  const fs::path copy = tmp.path() / "copy";
  fs::copy(dir, copy, fs::copy_options::recursive);
  {
    auto there = open_unlocked(copy);
    EXPECT_EQ(audit(there.db()).size(), 2u);
    read(there, "a");
  }

  // Moved away from, the old directory's file holds everything by itself.
  ASSERT_TRUE(vault.reopen(tmp.path() / "elsewhere"));
  EXPECT_FALSE(fs::exists(dir / "metadata.db-wal"));
  const fs::path bare = tmp.path() / "bare";
  fs::create_directory(bare);
  fs::copy_file(dir / "metadata.db", bare / "metadata.db");
  fs::copy_file(dir / "vault.ks", bare / "vault.ks");
  auto moved = open_unlocked(bare);
  EXPECT_EQ(audit(moved.db()).size(), 2u);
  read(moved, "a");
}

}  // namespace
}  // namespace lockmere
