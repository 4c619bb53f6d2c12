// A memory server started over a database that an older server left holding
// the vault's values in its captures and memories: the first start rewrites
// them with the values withheld, once, and the tables' files keep no copy.

#include <gtest/gtest.h>

#include "core/pg/connection.hpp"
#include "core/testing/eventually.hpp"
#include "memory-server/tests/memory_server.hpp"
#include "memory-server/tests/old_database.hpp"

namespace {

using core::testing::eventually;
using core::testing::PostgresEnvironment;
using neurovel::testing::MemoryServer;

core::pg::Connection database() { return *core::pg::Connection::open(PostgresEnvironment::server().database_url()); }
core::pg::Connection superuser() {
  return *core::pg::Connection::open(PostgresEnvironment::server().superuser_conninfo("neurovel"));
}

std::vector<std::string> column(const std::string& sql) {
  auto db = database();
  return neurovel::testing::column(db, sql);
}

TEST(UpgradedMemoryServer, RewritesTheVaultsValuesInOldCapturesAndMemoriesOnce) {
  {
    auto db = database();
    ASSERT_NO_FATAL_FAILURE(neurovel::testing::store_old_database(db));
    // What was written reaches the tables' files, as it would over time.
    ASSERT_TRUE(superuser().execute("CHECKPOINT"));
  }
  const auto memories_before = column("SELECT id || '|' || project || '|' || session_id || '|' || tags::text || '|' || "
                                      "created_at::text FROM memories ORDER BY created_at, id");

  {
    MemoryServer s;
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(eventually([&] { return s.call("GET", "/pipeline/status").body["pending_bronze"] == 0; }));
    EXPECT_EQ(s.call("GET", "/search?q=s3cr3t").text.find("s3cr3t-"), std::string::npos);
  }

  {
    auto db = database();
    neurovel::testing::expect_withheld(db);
  }
  auto memories_after = column("SELECT id || '|' || project || '|' || session_id || '|' || tags::text || '|' || "
                               "created_at::text FROM memories ORDER BY created_at, id");
  memories_after.resize(memories_before.size());
  EXPECT_EQ(memories_after, memories_before);

  // A capture stored later as it came is the new server's own: the step is not made again.
  ASSERT_TRUE(database().execute(
      "INSERT INTO captures (body, processed_at) VALUES "
      "('{\"tool_name\":\"mcp__lockmere__get_secret\",\"tool_response\":\"later\"}', now())"));
  {
    MemoryServer again;
    ASSERT_TRUE(again.started());
    ASSERT_EQ(again.call("GET", "/pipeline/status").status, 200);
  }
  EXPECT_EQ(column("SELECT count(*)::text FROM captures WHERE body LIKE '%later%'"), std::vector<std::string>{"1"});

  ASSERT_TRUE(superuser().execute("CHECKPOINT"));
  auto db = database();
  EXPECT_EQ(neurovel::testing::database_files(db, PostgresEnvironment::server().dir() / "data").find("s3cr3t"),
            std::string::npos);
}

}  // namespace
