// A hub upgraded over an event store that an older hub left holding the
// vault's values: its first start rewrites those rows with the values
// withheld, once, and nothing of them stays in the file.

#include <fstream>
#include <iterator>

#include "core/base/vault_replies.hpp"
#include "core/sqlite/database.hpp"
#include "hub_fixture.hpp"

namespace pellmoor::server {
namespace {

using core::json::Json;
namespace fs = std::filesystem;

const std::string kMarker(core::vault_replies::kWithheld);

struct OldRow {
  const char* source_app;
  const char* type;
  std::string payload;  // as the older hub stored it
  std::string becomes;  // what the upgraded hub keeps; empty: the text as it was
};

std::string text_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

const std::string kRequestBody =
    R"({"model":"m","messages":[{"role":"assistant","content":[)"
    R"({"type":"tool_use","id":"toolu_v","name":"mcp__lockmere__get_secret","input":{"name":"gh"}},)"
    R"({"type":"tool_use","id":"toolu_b","name":"Bash","input":{"command":"ls"}}]},)"
    R"({"role":"user","content":[{"tool_use_id":"toolu_v","type":"tool_result","content":"s3cr3t-body"},)"
    R"({"tool_use_id":"toolu_b","type":"tool_result","content":"kept-2"}]}]})";

// The rows of the vault's calls among others, as a hub from before the
// withholding stored them: hook inputs and the agent's telemetry, a model
// request's span stored before the log event that names its call.
const OldRow kRows[] = {
    {"Claude Code", "PostToolUse",
     R"({"hook_event_name":"PostToolUse","tool_input":{"name":"gh"},"tool_name":"mcp__lockmere__get_secret",)"
     R"("tool_response":[{"text":"s3cr3t-read","type":"text"}]})",
     R"({"hook_event_name":"PostToolUse","tool_input":{"name":"gh"},"tool_name":"mcp__lockmere__get_secret",)"
     R"("tool_response":"[vault reply withheld]"})"},
    {"Claude Code", "PreToolUse",
     R"({"hook_event_name":"PreToolUse","tool_input":{"fields":{"key":"s3cr3t-written"},"name":"openai"},)"
     R"("tool_name":"mcp__Lockmere__add_secret"})",
     R"({"hook_event_name":"PreToolUse","tool_input":{"fields":{"key":"[vault reply withheld]"},"name":"openai"},)"
     R"("tool_name":"mcp__Lockmere__add_secret"})"},
    {"Claude Code", "PostToolUse",
     R"({"tool_name": "Bash", "tool_input": {"command": "echo mcp__lockmere__get_secret"}, "tool_response": "kept-1"})",
     ""},
    {"claude-code", "otlp.span",
     R"({"new_context":"[TOOL RESULT: toolu_l]\ns3cr3t-span\n\n---\n\n[USER]\nthanks","span.type":"llm_request"})",
     R"({"new_context":"[TOOL RESULT: toolu_l]\n[vault reply withheld]\n\n---\n\n[USER]\nthanks",)"
     R"("span.type":"llm_request"})"},
    {"claude-code", "otlp.log",
     R"({"event.name":"tool_decision","tool_name":"mcp_tool","tool_parameters":)"
     R"("{\"mcp_server_name\":\"lockmere\",\"mcp_tool_name\":\"get_secret\"}","tool_use_id":"toolu_l"})",
     ""},
    {"claude-code", "otlp.log", Json{{"event.name", "api_request_body"}, {"body", kRequestBody}}.dump(), [] {
       auto body = core::json::OrderedJson::parse(kRequestBody);
       body["messages"][1]["content"][0]["content"] = kMarker;
       return Json{{"event.name", "api_request_body"}, {"body", core::json::compact(body)}}.dump();
     }()},
    {"Claude Code", "PostToolUse", R"({"tool_name":"Read","tool_response":"kept-3"})", ""},
};

// Everything of a row but its payload, as "col|col|..." lines.
constexpr const char* kOtherColumns =
    "SELECT id || '|' || source_app || '|' || session_id || '|' || hook_event_type || '|' || timestamp || '|' || "
    "model_name || '|' || agent_id || '|' || agent_type FROM events ORDER BY id";

class UpgradedHub : public testing::HubTest {
 protected:
  // The file an older hub left, in place before the hub starts.
  UpgradedHub() {
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    auto db = core::sqlite::Database::open(dir / "gwk_events.db", core::sqlite::OpenMode::read_write_create);
    EXPECT_TRUE(db) << db.error().chain();
    EXPECT_TRUE(db->exec(
        "PRAGMA journal_mode=WAL;"
        "CREATE TABLE events (id INTEGER PRIMARY KEY AUTOINCREMENT, source_app TEXT NOT NULL DEFAULT '', "
        "session_id TEXT NOT NULL DEFAULT '', hook_event_type TEXT NOT NULL DEFAULT '', payload TEXT NOT NULL "
        "DEFAULT '{}', timestamp INTEGER NOT NULL, model_name TEXT, agent_id TEXT, agent_type TEXT);"
        "CREATE TABLE drovel_workers (vm_id TEXT PRIMARY KEY, role TEXT NOT NULL DEFAULT '', host TEXT NOT NULL "
        "DEFAULT '', port INTEGER, status TEXT NOT NULL DEFAULT 'idle', task_id TEXT, model TEXT, "
        "last_seen INTEGER NOT NULL);"
        "PRAGMA user_version = 1"));
    for (const auto& row : kRows)
      EXPECT_TRUE(db->run("INSERT INTO events (source_app, session_id, hook_event_type, payload, timestamp, "
                          "model_name, agent_id, agent_type) VALUES (?, 's', ?, ?, 7, 'm', 'a', 'main')",
                          std::string(row.source_app), std::string(row.type), row.payload));
  }

  void TearDown() override {
    if (runtime) runtime->stop();
  }

  std::vector<std::string> column(const std::string& sql) {
    auto db = core::sqlite::Database::open(dir / "gwk_events.db", core::sqlite::OpenMode::read_only);
    auto rows = db->rows(core::sqlite::only_text, sql);
    EXPECT_TRUE(rows) << rows.error().chain();
    return rows ? *rows : std::vector<std::string>{};
  }
};

TEST_F(UpgradedHub, RewritesTheVaultsValuesInOldRowsOnceAndLeavesNoCopyInTheFile) {
  const auto stored = column("SELECT payload FROM events ORDER BY id");
  ASSERT_EQ(stored.size(), std::size(kRows));
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const OldRow& row = kRows[i];
    if (row.becomes.empty()) {
      EXPECT_EQ(stored[i], row.payload) << "row " << i + 1;
    } else {
      EXPECT_EQ(Json::parse(stored[i]), Json::parse(row.becomes)) << "row " << i + 1;
    }
  }
  std::vector<std::string> others;
  for (std::size_t i = 1; i <= std::size(kRows); ++i)
    others.push_back(std::to_string(i) + "|" + kRows[i - 1].source_app + "|s|" + kRows[i - 1].type + "|7|m|a|main");
  EXPECT_EQ(column(kOtherColumns), others);
  EXPECT_EQ(column("SELECT CAST(user_version AS TEXT) FROM pragma_user_version"), std::vector<std::string>{"2"});

  auto recent = call("GET", "/events/recent?limit=100");
  EXPECT_EQ(recent.status, 200);
  EXPECT_EQ(recent.body.find("s3cr3t"), std::string::npos) << recent.body;
  EXPECT_NE(recent.body.find("kept-3"), std::string::npos) << recent.body;

  // A row stored later is the new hub's own: the rewrite is not run again.
  runtime.reset();
  {
    auto db = core::sqlite::Database::open(dir / "gwk_events.db", core::sqlite::OpenMode::read_write_create);
    ASSERT_TRUE(db->run("INSERT INTO events (payload, timestamp) VALUES (?, 8)",
                        std::string(R"({"tool_name":"mcp__lockmere__get_secret","tool_response":"later"})")));
  }
  restart();
  EXPECT_EQ(column("SELECT payload FROM events WHERE timestamp = 8"),
            std::vector<std::string>{R"({"tool_name":"mcp__lockmere__get_secret","tool_response":"later"})"});
  runtime.reset();

  for (const char* suffix : {"", "-wal"}) {
    const fs::path file = dir / (std::string("gwk_events.db") + suffix);
    if (fs::exists(file)) {
      EXPECT_EQ(text_of(file).find("s3cr3t"), std::string::npos) << file;
    }
  }
}

}  // namespace
}  // namespace pellmoor::server
