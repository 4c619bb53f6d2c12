/*
 * Runs the metadata store against real SQLite files in a temporary directory and checks what it
 * keeps, refuses and returns. Most tests go through a small fixture that owns the directory and an
 * open store. Where a test needs rows or tables the store would not write itself, it uses a plain
 * SQLite connection, and that connection and the store take turns on the file. Times are passed in
 * as small fixed numbers, so results do not depend on the clock.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/sqlite/database.hpp"
#include "core/testing/temp_env.hpp"
#include "vault/vault/metadata.hpp"

namespace lockmere {
namespace {

namespace fs = std::filesystem;
using core::testing::TempDir;

// Both times are 10, so a later value such as 500 or 600 shows at once which field an update
// changed.
SecretMetadata secret(std::string id, std::string name) {
  return {.id = std::move(id), .name = std::move(name), .kind = SecretKind::Password, .created_at = 10,
          .updated_at = 10};
}

// Keeps the order of the list, so comparing the result checks sorting as well as content.
std::vector<std::string> names(const std::vector<SecretMetadata>& list) {
  std::vector<std::string> out;
  for (const auto& m : list) out.push_back(m.name);
  return out;
}

// The order of the members matters: path is built from dir and db from path, and destruction runs
// backwards, so the store is gone before its directory.
struct Db {
  TempDir dir;
  fs::path path = dir.path() / "metadata.db";
  MetadataDb db = MetadataDb::open(path).value();

  // Lets go of the file, which the store keeps to itself while it is open.
  void close() { MetadataDb closing = std::move(db); }

  // A second connection for what the vault itself never writes, made while
  // the store is closed.
  void raw(std::string_view sql) {
    close();
    {
      // The inner scope ends this connection before the store is opened again. A failed statement
      // is only recorded, so db still gets a store back after close() has moved the old one out.
      auto other = core::sqlite::Database::open(path, core::sqlite::OpenMode::read_write_create);
      EXPECT_TRUE(other && other->exec(sql)) << sql;
    }
    db = MetadataDb::open(path).value();
  }
};

TEST(MetadataDb, CreatesTheSchemaAndKeepsRowsOnReopen) {
  Db t;
  auto full = secret("s1", "alpha");
  full.tags = {"a", "b"};
  full.ai_accessible = true;
  full.last_accessed = 11;
  full.expires_at = 99;
  full.notes = "note";
  full.icon = "\xF0\x9F\x94\x91";
  full.origin = SecretOrigin::shared;
  ASSERT_TRUE(t.db.insert_secret(full));
  EXPECT_EQ(core::testing::file_mode(t.path), 0600u);
  t.close();

  {
    // Scoped so that this store is closed before the read-only connection below looks at the file.
    auto again = MetadataDb::open(t.path);
    ASSERT_TRUE(again);
    auto got = again->get_secret_by_id("s1");
    ASSERT_TRUE(got && *got);
    // Comparing the JSON forms checks all the fields to_json writes in one step.
    EXPECT_EQ(core::json::compact(to_json(**got)), core::json::compact(to_json(full)));
  }
  // The filter hides SQLite's own entries, such as the automatic indexes behind PRIMARY KEY and
  // UNIQUE, and leaves the names the store chose.
  auto schema = core::sqlite::Database::open(t.path, core::sqlite::OpenMode::read_only)
                    ->query("SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name")
                    ->collect([](const core::sqlite::Statement& s) { return s.column_text(0); });
  EXPECT_EQ(*schema, (std::vector<std::string>{"audit_log", "idx_audit_secret_id", "idx_audit_timestamp", "projects",
                                                "secret_items", "secret_projects"}));
}

TEST(MetadataDb, OlderFilesGainTheLaterColumns) {
  TempDir dir;
  const auto path = dir.path() / "metadata.db";
  {
    auto old = core::sqlite::Database::open(path, core::sqlite::OpenMode::read_write_create);
    // This table has no icon or origin column, and the row leaves notes NULL. After opening, these
    // must read as no icon, a human origin and empty notes.
    ASSERT_TRUE(old->exec(
        "CREATE TABLE secret_items (id TEXT PRIMARY KEY, name TEXT NOT NULL UNIQUE, kind TEXT NOT NULL, tags TEXT,"
        " ai_accessible INTEGER DEFAULT 0, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL,"
        " last_accessed INTEGER, expires_at INTEGER, notes TEXT);"
        "INSERT INTO secret_items (id, name, kind, tags, created_at, updated_at) VALUES ('o', 'old', 'ApiKey', '[]', 1, 2)"));
  }
  auto db = MetadataDb::open(path);
  ASSERT_TRUE(db) << db.error().message();
  auto old = db->get_secret_by_name("old").value();
  ASSERT_TRUE(old);
  EXPECT_EQ(old->icon, std::nullopt);
  EXPECT_EQ(old->origin, SecretOrigin::human);
  EXPECT_EQ(old->kind, SecretKind::ApiKey);
  EXPECT_EQ(old->notes, "");
}

TEST(MetadataDb, RowsWrittenByOthersReadLeniently) {
  Db t;
  // Each row bends different columns: an unknown kind reads as Generic, any nonzero flag such as 7
  // as true, and tags that are not a list of strings as none. Origin is matched by exact case, so
  // 'Claude' falls back to human while 'claude' is taken.
  t.raw(
      "INSERT INTO secret_items (id, name, kind, tags, ai_accessible, created_at, updated_at, notes, origin) VALUES"
      " ('1', 'a', 'Bogus', 'not json', 7, 1, 1, NULL, NULL),"
      " ('2', 'b', 'EnvFile', '[1,2]', 0, 1, 1, 'n', 'Claude'),"
      " ('3', 'c', 'Password', NULL, 0, 1, 1, 'n', 'claude')");
  auto list = t.db.list_secrets();
  ASSERT_TRUE(list) << list.error().message();
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].kind, SecretKind::Generic);
  EXPECT_TRUE((*list)[0].tags.empty());
  EXPECT_TRUE((*list)[0].ai_accessible);
  EXPECT_EQ((*list)[0].notes, "");
  EXPECT_EQ((*list)[0].origin, SecretOrigin::human);
  EXPECT_EQ((*list)[1].kind, SecretKind::EnvFile);
  EXPECT_TRUE((*list)[1].tags.empty());
  EXPECT_EQ((*list)[1].origin, SecretOrigin::human);
  EXPECT_EQ((*list)[2].origin, SecretOrigin::claude);

  // A row the reader cannot take fails the whole list instead of shortening it.
  t.raw("INSERT INTO secret_items (id, name, kind, created_at, updated_at) VALUES ('4', 'd', 'Password', 'x', 1)");
  // SQLite keeps the text 'x' even in an INTEGER column, so created_at is not a number here. The
  // missing tags are not the cause, since row 3 had none and was read.
  EXPECT_FALSE(t.db.list_secrets());
}

TEST(MetadataDb, UpdateNeverChangesCreationTime) {
  Db t;
  ASSERT_TRUE(t.db.insert_secret(secret("s", "a")));
  auto changed = secret("s", "renamed");
  // The update carries 500, but the stored 10 must survive. The later touch sets last_accessed to
  // 700 and leaves updated_at at 600.
  changed.created_at = 500;
  changed.updated_at = 600;
  ASSERT_TRUE(t.db.update_secret(changed));
  ASSERT_TRUE(t.db.touch_secret("s", 700));
  ASSERT_TRUE(t.db.update_secret(secret("nobody", "x")));  // no row is no error
  auto got = t.db.get_secret_by_id("s").value().value();
  EXPECT_EQ(got.name, "renamed");
  EXPECT_EQ(got.created_at, 10);
  EXPECT_EQ(got.updated_at, 600);
  EXPECT_EQ(got.last_accessed, 700);
  EXPECT_FALSE(t.db.get_secret_by_name("Renamed").value());  // names compare exactly
}

TEST(MetadataDb, ProjectsFiltersAndCascades) {
  Db t;
  for (auto [id, name] : {std::pair{"s1", "one"}, {"s2", "two"}, {"s3", "three"}})
    ASSERT_TRUE(t.db.insert_secret(secret(id, name)));
  ASSERT_TRUE(t.db.insert_project({.id = "pa", .name = "A", .path = "/src/a", .color = "#fff", .created_at = 1}));
  ASSERT_TRUE(t.db.insert_project({.id = "pb", .name = "B", .color = "#000", .created_at = 2}));
  ASSERT_TRUE(t.db.assign_secret_to_project("s1", "pa"));
  ASSERT_TRUE(t.db.assign_secret_to_project("s1", "pa"));  // kept once
  ASSERT_TRUE(t.db.assign_secret_to_project("s2", "pa"));
  ASSERT_TRUE(t.db.assign_secret_to_project("s2", "pb"));
  // Four calls leave three rows: s1 in pa, s2 in pa and s2 in pb.
  EXPECT_EQ(t.db.list_all_assignments()->size(), 3u);

  // SQLite checks foreign keys only when they are switched on, so this error also shows that they
  // are on for the store's connection.
  auto bad = t.db.assign_secret_to_project("s3", "nope");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "FOREIGN KEY constraint failed");
  EXPECT_FALSE(t.db.assign_secret_to_project("nope", "pa"));
  auto dup = t.db.insert_project({.id = "pc", .name = "A", .color = "#111", .created_at = 3});
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().message(), "UNIQUE constraint failed: projects.name");

  // No filter lists everything by name. kGlobalProject selects secrets without a project, here
  // only s3, while "__GLOBAL__" finds nothing, just like an unknown id.
  const std::pair<std::optional<std::string_view>, std::vector<std::string>> filters[] = {
      {std::nullopt, {"one", "three", "two"}},
      {kGlobalProject, {"three"}},
      {"__GLOBAL__", {}},
      {"pa", {"one", "two"}},
      {"pb", {"two"}},
      {"unknown", {}},
  };
  for (const auto& [filter, expected] : filters)
    EXPECT_EQ(names(t.db.list_secrets_filtered(filter).value()), expected) << filter.value_or("(none)");
  auto projects = t.db.get_projects_for_secret("s2").value();
  ASSERT_EQ(projects.size(), 2u);
  EXPECT_EQ(projects[0].name, "A");
  EXPECT_EQ(projects[0].path, "/src/a");
  EXPECT_EQ(projects[1].path, std::nullopt);

  // Deleting s1 takes s1-pa with it and deleting pa takes s2-pa, so only s2-pb is left. The secret
  // s2 itself outlives the project.
  ASSERT_TRUE(t.db.delete_secret("s1"));
  ASSERT_TRUE(t.db.delete_project("pa"));
  EXPECT_EQ(t.db.list_all_assignments().value(), (std::vector<std::pair<std::string, std::string>>{{"s2", "pb"}}));
  ASSERT_TRUE(t.db.unassign_secret_from_project("s2", "pb"));
  // With its last assignment gone, s2 counts as global again and joins s3.
  EXPECT_EQ(names(t.db.list_secrets_filtered(kGlobalProject).value()), (std::vector<std::string>{"three", "two"}));
  EXPECT_EQ(t.db.list_projects()->size(), 1u);
}

TEST(MetadataDb, AuditLogNewestFirstWithLimits) {
  Db t;
  // Entries go in with times 100, 300, 200, so sorting by time gives a different order than
  // sorting by insertion.
  ASSERT_TRUE(t.db.log_audit("s", "old", "read", "ui", std::nullopt, 100));
  ASSERT_TRUE(t.db.log_audit(std::nullopt, "newest", "mcp_read", "mcp", "agent-7", 300));
  ASSERT_TRUE(t.db.log_audit("s", "middle", "write", "ui", std::nullopt, 200));
  // A limit of 0 gives nothing and a negative one gives everything, as with LIMIT in SQLite.
  const std::pair<std::int64_t, std::vector<std::string>> cases[] = {
      {0, {}}, {1, {"newest"}}, {2, {"newest", "middle"}}, {-1, {"newest", "middle", "old"}}};
  for (const auto& [limit, expected] : cases) {
    std::vector<std::string> got;
    auto entries = t.db.list_audit_log(limit);
    ASSERT_TRUE(entries);
    for (const auto& e : *entries) got.push_back(e.secret_name);
    EXPECT_EQ(got, expected) << limit;
  }
  auto newest = t.db.list_audit_log(1).value().at(0);
  // The newest entry was the second one written, hence id 2. It was logged without a secret id,
  // which must come back as absent.
  EXPECT_EQ(newest.id, 2);
  EXPECT_EQ(newest.secret_id, std::nullopt);
  EXPECT_EQ(newest.agent_id, "agent-7");
  EXPECT_EQ(newest.caller, "mcp");
}

}  // namespace
}  // namespace lockmere
