// A memory server started over a database that an older server left holding
// the vault's values in its captures and memories: the first start rewrites
// them with the values withheld, once, and the tables' files keep no copy.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/pg/connection.hpp"
#include "core/testing/eventually.hpp"
#include "memory-server/tests/memory_server.hpp"

namespace {

using core::json::Json;
using core::testing::eventually;
using core::testing::PostgresEnvironment;
using neurovel::testing::MemoryServer;
namespace fs = std::filesystem;

core::pg::Connection database() { return *core::pg::Connection::open(PostgresEnvironment::server().database_url()); }
core::pg::Connection superuser() {
  return *core::pg::Connection::open(PostgresEnvironment::server().superuser_conninfo("neurovel"));
}

std::vector<std::string> column(const std::string& sql) {
  auto db = database();
  auto rows = db.query(sql);
  EXPECT_TRUE(rows) << rows.error().message();
  std::vector<std::string> out;
  for (std::size_t i = 0; rows && i < rows->size(); ++i) out.push_back(rows->text(i, 0));
  return out;
}

// The tables as the server made them before it kept a record of its steps.
constexpr const char* kOldSchema = R"sql(
CREATE TABLE memories (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(), type text NOT NULL, content text NOT NULL,
  project text NOT NULL DEFAULT '', source_file text, session_id text, tags text[] NOT NULL DEFAULT '{}',
  supersedes uuid REFERENCES memories(id) ON DELETE SET NULL,
  superseded_by uuid REFERENCES memories(id) ON DELETE SET NULL, created_at timestamptz NOT NULL DEFAULT now(),
  search_vector tsvector GENERATED ALWAYS AS (to_tsvector('english', content)) STORED);
CREATE INDEX memories_search ON memories USING GIN (search_vector);
CREATE TABLE captures (
  id bigserial PRIMARY KEY, body text NOT NULL, received_at timestamptz NOT NULL DEFAULT now(),
  processed_at timestamptz, memory_id uuid, failed_at timestamptz, error text);
)sql";

struct OldCapture {
  std::string body;        // as the older server stored it
  std::string memory;      // the memory it made, when it was processed
  std::string becomes;     // the body kept; empty: the text as it was
  std::string remembered;  // the memory's text then; empty: as it was
};

// Each a call as Neurovel's hook sent it before the values were withheld.
const OldCapture kCaptures[] = {
    {R"({"cwd":"/w/up","tool_input":{"name":"gh"},"tool_name":"mcp__lockmere__get_secret",)"
     R"("tool_response":[{"text":"s3cr3t-read","type":"text"}]})",
     R"(mcp__lockmere__get_secret: {"name":"gh"})",
     R"({"cwd":"/w/up","tool_input":{"name":"gh"},"tool_name":"mcp__lockmere__get_secret",)"
     R"("tool_response":"[vault reply withheld]"})",
     ""},
    {R"({"cwd":"/w/up","tool_input":{"fields":{"key":"s3cr3t-written"},"name":"openai"},)"
     R"("tool_name":"mcp__Lockmere__add_secret","tool_response":"{\"id\": \"1\"}"})",
     R"(mcp__Lockmere__add_secret: {"fields":{"key":"s3cr3t-written"},"name":"openai"})",
     R"({"cwd":"/w/up","tool_input":{"fields":{"key":"[vault reply withheld]"},"name":"openai"},)"
     R"("tool_name":"mcp__Lockmere__add_secret","tool_response":"{\"id\": \"1\"}"})",
     R"(mcp__Lockmere__add_secret: {"fields":{"key":"[vault reply withheld]"},"name":"openai"})"},
    {R"({"cwd": "/w/up", "tool_input": {"command": "echo mcp__lockmere__get_secret"}, "tool_name": "Bash",)"
     R"( "tool_response": "kept-1"})",
     "Bash: echo mcp__lockmere__get_secret", "", ""},
    // Not yet made into a memory when the older server stopped.
    {R"({"cwd":"/w/up","tool_input":{"name":"db"},"tool_name":"mcp__lockmere__get_secret",)"
     R"("tool_response":"s3cr3t-pending"})",
     "",
     R"({"cwd":"/w/up","tool_input":{"name":"db"},"tool_name":"mcp__lockmere__get_secret",)"
     R"("tool_response":"[vault reply withheld]"})",
     ""},
};

// The files of the database's tables and indexes, read whole.
std::string table_files() {
  auto oid = column("SELECT oid::text FROM pg_database WHERE datname = current_database()");
  EXPECT_EQ(oid.size(), 1u);
  std::string all;
  const fs::path dir = PostgresEnvironment::server().dir() / "data" / "base" / (oid.empty() ? "" : oid[0]);
  for (const auto& file : fs::directory_iterator(dir)) {
    std::ifstream in(file.path(), std::ios::binary);
    all.append(std::istreambuf_iterator<char>(in), {});
  }
  return all;
}

TEST(UpgradedMemoryServer, RewritesTheVaultsValuesInOldCapturesAndMemoriesOnce) {
  {
    auto db = database();
    ASSERT_TRUE(db.execute(kOldSchema));
    for (const auto& c : kCaptures) {
      std::string memory_id;
      if (!c.memory.empty()) {
        auto made = db.query("INSERT INTO memories (type, content, project, session_id, tags, created_at) VALUES "
                             "('tool_call', $1, 'up', 'sess-old', ARRAY['old'], '2026-01-02T03:04:05Z') RETURNING id",
                             {c.memory});
        ASSERT_TRUE(made) << made.error().message();
        memory_id = made->text(0, 0);
      }
      auto stored = db.query("INSERT INTO captures (body, memory_id, processed_at) VALUES ($1, $2::uuid, $3::timestamptz)",
                             {c.body, memory_id.empty() ? core::pg::Param() : memory_id,
                              memory_id.empty() ? core::pg::Param() : core::pg::Param("2026-01-02T03:04:06Z")});
      ASSERT_TRUE(stored) << stored.error().message();
    }
    ASSERT_TRUE(db.execute("INSERT INTO memories (type, content, project) VALUES ('note', 'kept-2', 'up')"));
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

  const auto bodies = column("SELECT body FROM captures ORDER BY id");
  ASSERT_EQ(bodies.size(), std::size(kCaptures));
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const auto& c = kCaptures[i];
    if (c.becomes.empty()) {
      EXPECT_EQ(bodies[i], c.body) << "capture " << i + 1;
    } else {
      EXPECT_EQ(Json::parse(bodies[i]), Json::parse(c.becomes)) << "capture " << i + 1;
    }
    if (c.memory.empty()) continue;
    EXPECT_EQ(column("SELECT m.type || '|' || m.content FROM memories m JOIN captures c ON c.memory_id = m.id "
                     "WHERE c.id = " + std::to_string(i + 1)),
              std::vector<std::string>{"tool_call|" + (c.remembered.empty() ? c.memory : c.remembered)})
        << "capture " << i + 1;
  }
  EXPECT_EQ(column("SELECT content FROM memories WHERE type = 'note'"), std::vector<std::string>{"kept-2"});
  EXPECT_EQ(column("SELECT count(*)::text FROM memories WHERE content LIKE '%s3cr3t%' OR content LIKE '%[vault%'"),
            std::vector<std::string>{"1"});  // the written secret's marker; the pending read made a memory of its own
  auto memories_after = column("SELECT id || '|' || project || '|' || session_id || '|' || tags::text || '|' || "
                               "created_at::text FROM memories ORDER BY created_at, id");
  memories_after.resize(memories_before.size());
  EXPECT_EQ(memories_after, memories_before);
  EXPECT_EQ(column("SELECT count(*)::text FROM captures WHERE body LIKE '%s3cr3t%'"), std::vector<std::string>{"0"});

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
  EXPECT_EQ(table_files().find("s3cr3t"), std::string::npos);
}

}  // namespace
