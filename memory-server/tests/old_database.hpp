#pragma once
// A memory database as an older server left it, before it withheld the
// vault's values: its tables from before the server kept a record of its
// steps, and captures of the vault's calls, with the memories made of them,
// holding what the vault handed the agent or was handed to write. Every such
// value holds "s3cr3t".

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/base/json.hpp"
#include "core/pg/connection.hpp"

namespace neurovel::testing {

// The tables as the server made them before it kept a record of its steps.
inline constexpr const char* kOldSchema = R"sql(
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
inline const OldCapture kOldCaptures[] = {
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

// Makes the old tables in `db` and stores the captures, the memories made of
// them and a note of the user's ("kept-2"), as the older server did.
inline void store_old_database(core::pg::Connection& db) {
  ASSERT_TRUE(db.execute(kOldSchema));
  for (const auto& c : kOldCaptures) {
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
}

// One text column of `sql`'s rows.
inline std::vector<std::string> column(core::pg::Connection& db, const std::string& sql) {
  auto rows = db.query(sql);
  EXPECT_TRUE(rows) << rows.error().message();
  std::vector<std::string> out;
  for (std::size_t i = 0; rows && i < rows->size(); ++i) out.push_back(rows->text(i, 0));
  return out;
}

// The old captures with the vault's values withheld and the others byte for
// byte, each in id order; the memories made of them with the text the
// capture makes of the withheld body, the note as it was, and no value left.
inline void expect_withheld(core::pg::Connection& db) {
  const auto bodies = column(db, "SELECT body FROM captures ORDER BY id");
  ASSERT_EQ(bodies.size(), std::size(kOldCaptures));
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const auto& c = kOldCaptures[i];
    if (c.becomes.empty()) {
      EXPECT_EQ(bodies[i], c.body) << "capture " << i + 1;
    } else {
      EXPECT_EQ(core::json::Json::parse(bodies[i]), core::json::Json::parse(c.becomes)) << "capture " << i + 1;
    }
    if (c.memory.empty()) continue;
    EXPECT_EQ(column(db, "SELECT m.type || '|' || m.content FROM memories m JOIN captures c ON c.memory_id = m.id "
                         "WHERE c.id = " + std::to_string(i + 1)),
              std::vector<std::string>{"tool_call|" + (c.remembered.empty() ? c.memory : c.remembered)})
        << "capture " << i + 1;
  }
  EXPECT_EQ(column(db, "SELECT content FROM memories WHERE type = 'note'"), std::vector<std::string>{"kept-2"});
  EXPECT_EQ(column(db, "SELECT count(*)::text FROM memories WHERE content LIKE '%s3cr3t%' OR content LIKE '%[vault%'"),
            std::vector<std::string>{"1"});  // the written secret's marker; the pending read made a memory of its own
  EXPECT_EQ(column(db, "SELECT count(*)::text FROM captures WHERE body LIKE '%s3cr3t%'"),
            std::vector<std::string>{"0"});
}

// The files of the tables and indexes of `db`'s database in the cluster at
// `data_dir`, read whole.
inline std::string database_files(core::pg::Connection& db, const std::filesystem::path& data_dir) {
  const auto oid = column(db, "SELECT oid::text FROM pg_database WHERE datname = current_database()");
  EXPECT_EQ(oid.size(), 1u);
  std::string all;
  if (oid.size() != 1) return all;
  for (const auto& file : std::filesystem::directory_iterator(data_dir / "base" / oid[0])) {
    std::ifstream in(file.path(), std::ios::binary);
    all.append(std::istreambuf_iterator<char>(in), {});
  }
  return all;
}

}  // namespace neurovel::testing
